#include "shell/qt/page_events.h"

#include <QWebEnginePage>
#include <QWebEngineScript>

#include "runtime/main_thread.h"
#include "shell/common/script_text.h"
#include "shell/qt/origin.h"

namespace app::shell {

std::expected<void, std::string> PageEvents::emit(std::string_view event, std::string_view payload) {
  // The script is built here, off the main thread; the payload is only ever
  // the content of a string literal.
  return deliver(QString::fromStdString(event_delivery_script(event, payload)));
}

std::expected<void, std::string> PageEvents::emit_without_payload(std::string_view event) {
  return deliver(QString::fromStdString(event_delivery_script_without_payload(event)));
}

std::expected<void, std::string> PageEvents::deliver(QString script) {
  return runtime::post_to_main([page = page_, script = std::move(script)] {
    if (!page || !is_own_origin(page->url())) return;
    page->runJavaScript(script, QWebEngineScript::MainWorld);
  });
}

}  // namespace app::shell
