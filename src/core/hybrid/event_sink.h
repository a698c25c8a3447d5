#pragma once
// The port through which the bridge's events reach the page. The shell
// implements it: emit hands an event name and its JSON payload text to every
// open window. It is called from any thread and must never wait for the main
// thread.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace app::core::hybrid {

inline constexpr std::string_view native_interface_event = "native_interface";
inline constexpr std::string_view js_callback_event = "js_callback";
inline constexpr std::string_view js_progress_event = "js_progress";

class EventSink {
 public:
  virtual ~EventSink() = default;
  // Success, or the shell's failure as text.
  virtual std::expected<void, std::string> emit(std::string_view event, std::string_view payload) = 0;

  // An answer to a call of the page numbered `page` (the shell's count of
  // pages loaded into the window): the shell drops it when another page is in
  // the window by the time it would arrive. Without pages to tell apart, an
  // answer is an event like any other.
  virtual std::expected<void, std::string> emit_answer(std::uint64_t page, std::string_view event,
                                                       std::string_view payload) {
    (void)page;
    return emit(event, payload);
  }
};

}  // namespace app::core::hybrid
