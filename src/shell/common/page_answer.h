#pragma once
// A command's answer as the page reads it: the JSON text {"ok":value} or
// {"error":text}, written where the answer is made, off the main thread.
#include <cstddef>
#include <string>
#include <string_view>

#include "records/json/value.h"

namespace app::shell {

// The largest value one answer carries, as JSON text. On its way to the page
// an answer is copied several times (as UTF-16 text, as the channel's
// message, as the web engine's copy), so a larger one fails the command
// instead of growing the client by many times its size.
inline constexpr std::size_t max_answer_bytes = std::size_t{16} << 20;

// A value already written as JSON text: rows written as they were read, never
// held as a tree of values.
struct JsonText {
  std::string text;
};

// {"ok":value}, or the failure below when the value's text is longer than max_answer_bytes.
std::string ok_answer(const records::JsonValue& value);
std::string ok_answer(JsonText value);
// {"error":text}
std::string error_answer(std::string_view error);

// "the answer is larger than 16777216 bytes, more than the page is sent".
std::string answer_too_large();

}  // namespace app::shell
