#pragma once
// The main window's page: it stays on our origin, opens no other window, and
// carries the page API and its channel.
#include <QWebEnginePage>

namespace app::shell {

class WebPage : public QWebEnginePage {
  Q_OBJECT
 public:
  WebPage(QWebEngineProfile* profile, QObject* parent);

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override;
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                const QString& source) override;
};

}  // namespace app::shell
