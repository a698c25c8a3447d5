#pragma once
// Checking the kind of a page's answer to a native call: a caller that expects
// a value of one kind turns the answer into that value or into the failure
// text the page's logs and ours show.
#include <expected>
#include <string>
#include <string_view>

#include "core/hybrid/registry.h"

namespace app::core::hybrid {

// "Hybrid return type error. Method name: <method>, expect type: <word>, got: <None or debug text>".
std::string return_type_error(std::string_view method, std::string_view type_word, const NativeValue& got);

// A failure is passed on unchanged; a value of another kind, or none, fails
// with return_type_error. type_word is the word the caller's method uses
// ("bool" or "Boolean" for flags).
std::expected<bool, std::string> expect_boolean(std::string_view method, std::string_view type_word,
                                                 const NativeOutcome& answer);
std::expected<double, std::string> expect_number(std::string_view method, const NativeOutcome& answer);
std::expected<std::string, std::string> expect_string(std::string_view method, const NativeOutcome& answer);

// A String holding the JSON text of a record: the record, or the reader's failure text.
template <class Reader>
auto expect_record(std::string_view method, const NativeOutcome& answer, Reader&& read)
    -> decltype(read(std::string_view{})) {
  auto text = expect_string(method, answer);
  if (!text) return std::unexpected(std::move(text.error()));
  return read(std::string_view(*text));
}

}  // namespace app::core::hybrid
