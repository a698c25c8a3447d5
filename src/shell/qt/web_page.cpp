#include "shell/qt/web_page.h"

#include <QTimer>
#include <QWebEngineNewWindowRequest>

#include "runtime/logger.h"
#include "shell/qt/origin.h"

namespace app::shell {
namespace {
spdlog::logger& log() { return runtime::logger_of<"app::shell::web_page">(); }

class DiscardedPage : public QWebEnginePage {
 public:
  using QWebEnginePage::QWebEnginePage;

 protected:
  bool acceptNavigationRequest(const QUrl&, NavigationType, bool) override { return false; }
};
}  // namespace

WebPage::WebPage(QWebEngineProfile* engine_profile, QObject* parent) : QWebEnginePage(engine_profile, parent) {
  // The page gets no second window. A request left unopened stalls the
  // page's renderer here, so it is opened in a page that loads nothing and
  // is dropped at once.
  connect(this, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest& request) {
    log().warn("the page asked for a new window; refused");
    auto* discarded = new DiscardedPage(profile(), this);
    request.openIn(discarded);
    QTimer::singleShot(0, discarded, &QObject::deleteLater);
  });
}

bool WebPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool is_main_frame) {
  // The page's commands trust the main frame's origin, so the main frame never
  // leaves it: not by a link, a script, or a file dropped onto the window.
  if (!is_main_frame || is_own_origin(url)) return true;
  log().warn("navigation away from the page refused: {}", url.scheme().toStdString());
  return false;
}


void WebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                       const QString& source) {
  if (level != ErrorMessageLevel) return;
  log().error("page error at {}:{}: {}", source.toStdString(), line, message.toStdString());
}

}  // namespace app::shell
