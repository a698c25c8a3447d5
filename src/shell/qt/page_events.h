#pragma once
// Native events into the page. emit may be called from any thread; the events
// reach the page's listeners on the main thread in the order they were emitted.
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <QPointer>
#include <QWebEnginePage>

#include "shell/common/page_generation.h"

namespace app::shell {

class PageEvents {
 public:
  PageEvents(QWebEnginePage* page, std::shared_ptr<const PageGeneration> pages)
      : page_(page), pages_(std::move(pages)) {}
  // To the page in the window when the event arrives. The payload reaches the
  // listeners as a text, exactly as given.
  std::expected<void, std::string> emit(std::string_view event, std::string_view payload);
  // An event whose listeners get null.
  std::expected<void, std::string> emit_without_payload(std::string_view event);
  // An event that answers what the page numbered `page` asked for: it reaches
  // that page only, and goes nowhere once another page is in the window.
  std::expected<void, std::string> emit_to_page(PageGeneration::Number page, std::string_view event,
                                                std::string_view payload);

 private:
  std::expected<void, std::string> deliver(QString script, std::optional<PageGeneration::Number> only_to);
  QPointer<QWebEnginePage> page_;
  std::shared_ptr<const PageGeneration> pages_;
};

}  // namespace app::shell
