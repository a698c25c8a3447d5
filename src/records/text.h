#pragma once
// Texts shared by the JSON and YAML readers and writers: how a met value is
// named in a failure text, and the shortest exact form of a float.
#include <cstdint>
#include <string>
#include <string_view>

namespace app::records::text {

// The text of a float wherever one is written (failure texts, JSON, YAML):
// positional decimal form, never an exponent, with the fewest significant
// digits that read back to the same double, padded with zeros where the
// magnitude needs them; a whole value keeps ".0" (5.0, 1e21 as
// "1000000000000000000000.0", 1e-7 as "0.0000001"). Infinities and NaN give
// ".inf", "-.inf" and ".nan" (YAML's words); JSON writers write null instead.
std::string format_float(double value);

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

}  // namespace app::records::text
