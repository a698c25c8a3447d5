#pragma once
// The quoted form in which failure texts, logs and reports show a text.
#include <string>
#include <string_view>

namespace app::text {

// The text between double quotes: quotes and backslashes escaped, \n \r \t
// and \0 by name, other control characters (C0, DEL and C1) as \u{hex}, and
// each byte of an ill-formed UTF-8 sequence as \xhh.
std::string quoted(std::string_view bytes);

}  // namespace app::text
