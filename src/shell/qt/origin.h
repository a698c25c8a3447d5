#pragma once
// The page's fixed origin. It never changes between runs or versions, so the
// page's local storage, which belongs to the origin, survives both.
#include <QString>
#include <QUrl>

namespace app::shell {

inline const QString page_scheme = QStringLiteral("morvane");
inline const QString page_host = QStringLiteral("app");

inline QUrl page_url(const QString& path = QStringLiteral("/index.html")) {
  QUrl url;
  url.setScheme(page_scheme);
  url.setHost(page_host);
  url.setPath(path);
  return url;
}

inline bool is_own_origin(const QUrl& url) {
  return url.scheme() == page_scheme && url.host() == page_host && url.port() == -1;
}

// Registers the scheme with the web engine; must run before the application object exists.
void register_page_scheme();

}  // namespace app::shell
