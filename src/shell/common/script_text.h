#pragma once
// Turning native text into page script safely: a payload never becomes code,
// only the content of a string literal.
#include <string>
#include <string_view>

namespace app::shell {

// A double-quoted script string literal whose value is exactly text (UTF-8).
// Quotes, backslashes, control characters, the two line separators that end a
// line in script, and "<" (so no "</script>" can appear) are escaped.
std::string script_string_literal(std::string_view text);

// The statement that hands one event to the page's listeners.
std::string event_delivery_script(std::string_view event, std::string_view payload);
// The same for an event that carries no payload: the listeners get null.
std::string event_delivery_script_without_payload(std::string_view event);

}  // namespace app::shell
