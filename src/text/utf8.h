#pragma once
// UTF-8 as every area reads it: well-formed means no overlong forms, no
// surrogates and nothing past U+10FFFF. Broken input is repaired the way a
// browser's decoder does it: each maximal subpart of an ill-formed sequence
// becomes one U+FFFD ("E2 82 41" gives one U+FFFD, then "A").
#include <cstddef>
#include <string>
#include <string_view>

namespace app::text::utf8 {

inline constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

// The sequence that starts at text[at] (at < text.size()): its length and
// whether it is well-formed. An ill-formed one is its maximal subpart: a lead
// byte with the continuation bytes that could still have completed it, or a
// single byte that can start nothing.
struct Sequence {
  std::size_t length = 0;
  bool valid = false;
};
Sequence next(std::string_view text, std::size_t at);

// The code point of a well-formed sequence (what next() reported valid).
char32_t code_point(std::string_view text, std::size_t at, std::size_t length);

bool is_valid(std::string_view text);

// The text with each maximal subpart of an ill-formed sequence replaced by U+FFFD.
std::string repaired(std::string_view text);

// Appends the encoding of a Unicode scalar value (no surrogates, at most U+10FFFF).
void append(std::string& out, char32_t code_point);

}  // namespace app::text::utf8
