#pragma once
// UTF-8 checks for bytes that come from the file system or from files.
#include <cstddef>
#include <string_view>

namespace app::utils::utf8 {

// Length of the well-formed UTF-8 sequence that starts at text[at], or 0 when
// the bytes there are not one (overlong forms and surrogates included).
std::size_t sequence_length(std::string_view text, std::size_t at);

bool is_valid(std::string_view text);

}  // namespace app::utils::utf8
