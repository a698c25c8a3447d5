#pragma once
// Native events into the page. emit may be called from any thread; the events
// reach the page's listeners on the main thread in the order they were emitted.
#include <expected>
#include <string>
#include <string_view>

#include <QPointer>
#include <QWebEnginePage>


namespace app::shell {

class PageEvents {
 public:
  explicit PageEvents(QWebEnginePage* page) : page_(page) {}
  // The payload reaches the listeners as a text, exactly as given.
  std::expected<void, std::string> emit(std::string_view event, std::string_view payload);
  // An event whose listeners get null.
  std::expected<void, std::string> emit_without_payload(std::string_view event);

 private:
  std::expected<void, std::string> deliver(QString script);
  QPointer<QWebEnginePage> page_;
};

}  // namespace app::shell
