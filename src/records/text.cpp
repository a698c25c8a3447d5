/*
 * Builds the phrases that readers put into failure texts, and lays out floats in positional form.
 * One group of functions names the value that was met, another sets such a name beside what was
 * expected, so callers combine the two. Nothing is kept between calls.
 */
#include "records/text.h"

#include <array>
#include <charconv>
#include <cmath>

#include "text/quoted.h"

namespace app::records::text {

std::string format_float(double value) {
  if (std::isnan(value)) return ".nan";
  if (std::isinf(value)) return value > 0 ? ".inf" : "-.inf";
  // The shortest round-trip digits come in scientific form, "-d.ddde+XX";
  // they are then laid out around the decimal point.
  std::array<char, 32> buffer{};
  // The sign is left out here and added later, so the text starts with a digit. Shortest digits of
  // a double number at most 17, so both buffers have room to spare.
  const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::fabs(value),
                                 std::chars_format::scientific)
                       .ptr;
  const std::string_view scientific(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
  const auto e = scientific.find('e');
  int exponent = 0;
  // from_chars takes a minus but rejects a plus, so the plus is stepped over: "e+21" is read from
  // "21", "e-07" from "-07".
  std::from_chars(scientific.data() + e + (scientific[e + 1] == '+' ? 2 : 1), end, exponent);
  std::array<char, 24> digits{};
  std::size_t count = 0;
  for (const char c : scientific.substr(0, e)) {
    if (c != '.') digits[count++] = c;
  }
  const std::string_view significant(digits.data(), count);

  // signbit also sees the sign of negative zero, which comes out as "-0.0"; a comparison with zero
  // would lose it.
  std::string out = std::signbit(value) ? "-" : "";
  // Digits before the decimal point: the exponent plus one (none for values below 1).
  const int integer_digits = exponent + 1;
  if (integer_digits <= 0) {
    // 1e-7 has exponent -7, so integer_digits is -6: six zeros, then the digit, give "0.0000001".
    out.append("0.").append(static_cast<std::size_t>(-integer_digits), '0').append(significant);
  } else if (static_cast<std::size_t>(integer_digits) >= count) {
    // 1500 has digits "15" and four integer digits, so two zeros are added: "1500.0".
    out.append(significant).append(static_cast<std::size_t>(integer_digits) - count, '0').append(".0");
  } else {
    const auto split = static_cast<std::size_t>(integer_digits);
    // 12.75 has digits "1275" and split 2, giving "12.75".
    out.append(significant.substr(0, split)).append(".").append(significant.substr(split));
  }
  return out;
}

std::string found_integer(std::uint64_t value) { return "integer `" + std::to_string(value) + "`"; }
std::string found_integer(std::int64_t value) { return "integer `" + std::to_string(value) + "`"; }
std::string found_float(double value) { return "floating point `" + format_float(value) + "`"; }
std::string found_string(std::string_view value) { return "string " + app::text::quoted(value); }
std::string found_bool(bool value) { return value ? "boolean `true`" : "boolean `false`"; }

std::string invalid_type(std::string_view found, std::string_view expected) {
  return "invalid type: " + std::string(found) + ", expected " + std::string(expected);
}
std::string invalid_value(std::string_view found, std::string_view expected) {
  return "invalid value: " + std::string(found) + ", expected " + std::string(expected);
}
std::string invalid_length(std::size_t count, std::string_view expected) {
  return "invalid length " + std::to_string(count) + ", expected " + std::string(expected);
}
std::string missing_field(std::string_view key) { return "missing field `" + std::string(key) + "`"; }
std::string duplicate_field(std::string_view key) { return "duplicate field `" + std::string(key) + "`"; }

std::string array_form(std::string_view name, std::size_t fields) {
  return "struct " + std::string(name) + " with " + std::to_string(fields) + (fields == 1 ? " element" : " elements");
}

}  // namespace app::records::text
