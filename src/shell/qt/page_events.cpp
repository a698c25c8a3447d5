#include "shell/qt/page_events.h"

#include <QWebEngineScript>

#include "runtime/logger.h"
#include "runtime/main_thread.h"
#include "shell/common/script_text.h"
#include "shell/qt/origin.h"

namespace app::shell {
namespace {

spdlog::logger& log() { return runtime::logger_of<"app::shell::page_events">(); }

}  // namespace

std::expected<void, std::string> PageEvents::emit(std::string_view event, std::string_view payload) {
  // The script is built here, off the main thread; the payload is only ever
  // the content of a string literal.
  return deliver(QString::fromStdString(event_delivery_script(event, payload)), std::nullopt);
}

std::expected<void, std::string> PageEvents::emit_without_payload(std::string_view event) {
  return deliver(QString::fromStdString(event_delivery_script_without_payload(event)), std::nullopt);
}

std::expected<void, std::string> PageEvents::emit_to_page(PageGeneration::Number page, std::string_view event,
                                                          std::string_view payload) {
  return deliver(QString::fromStdString(event_delivery_script(event, payload)), page);
}

std::expected<void, std::string> PageEvents::deliver(QString script, std::optional<PageGeneration::Number> only_to) {
  return runtime::post_to_main([page = page_, pages = pages_, script = std::move(script), only_to] {
    if (!page || !is_own_origin(page->url())) return;
    // Checked here, on the thread that replaces the page: nothing slips in between.
    if (only_to && pages && !pages->is_current(*only_to)) {
      log().info("an event for page {} went nowhere: page {} is in the window", *only_to, pages->current());
      return;
    }
    page->runJavaScript(script, QWebEngineScript::MainWorld);
  });
}

}  // namespace app::shell
