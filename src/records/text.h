#pragma once
// Texts shared by the JSON and YAML readers and writers: how a met value is
// named in a failure text, and the shortest exact form of a float.
#include <cstdint>
#include <string>
#include <string_view>

namespace app::records::text {

// The shortest decimal form that reads back to the same double; a whole value
// keeps ".0" (5.0), so that it still reads as a float. Infinities and NaN give
// ".inf", "-.inf" and ".nan"; JSON writers handle those before calling this.
std::string format_float(double value);

// The text between double quotes with quotes, backslashes and control
// characters escaped, as failure texts show a string.
std::string quoted(std::string_view value);

std::string found_integer(std::uint64_t value);
std::string found_integer(std::int64_t value);
std::string found_float(double value);
std::string found_string(std::string_view value);
std::string found_bool(bool value);

std::string invalid_type(std::string_view found, std::string_view expected);
std::string invalid_value(std::string_view found, std::string_view expected);
std::string invalid_length(std::size_t count, std::string_view expected);
std::string missing_field(std::string_view key);
std::string duplicate_field(std::string_view key);

// The expecting text of a record in array form: "struct Proxy with 31 elements".
std::string array_form(std::string_view name, std::size_t fields);

// Whether the bytes are well-formed UTF-8 (no surrogates, no overlong forms).
bool valid_utf8(std::string_view bytes);

}  // namespace app::records::text
