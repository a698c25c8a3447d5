#include "shell/web_page.h"

#include "shell/origin.h"
#include "utils/logging.h"

namespace app::shell {
namespace {
auto log() { return utils::logging::logger("app::shell::web_page"); }
}  // namespace

WebPage::WebPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {}

bool WebPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool is_main_frame) {
  // The page's commands trust the main frame's origin, so the main frame never
  // leaves it: not by a link, a script, or a file dropped onto the window.
  if (!is_main_frame || is_own_origin(url)) return true;
  log()->warn("navigation away from the page refused: {}", url.scheme().toStdString());
  return false;
}

QWebEnginePage* WebPage::createWindow(WebWindowType) {
  log()->warn("the page asked for a new window; refused");
  return nullptr;
}

void WebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                       const QString& source) {
  if (level != ErrorMessageLevel) return;
  log()->error("page error at {}:{}: {}", source.toStdString(), line, message.toStdString());
}

}  // namespace app::shell
