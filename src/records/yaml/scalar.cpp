#include "records/yaml/scalar.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>

#include "records/text.h"
#include "text/utf8.h"

namespace app::records::yaml {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return out;
}

template <class Pred>
bool all_of(std::string_view text, Pred pred) {
  return !text.empty() && std::all_of(text.begin(), text.end(), pred);
}

std::optional<std::uint64_t> digits_value(std::string_view digits, int base) {
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

}  // namespace

bool is_null_word(std::string_view text) {
  return text.empty() || text == "~" || text == "null" || text == "Null" || text == "NULL";
}

std::optional<bool> flag_word(std::string_view text) {
  if (text == "true" || text == "True" || text == "TRUE") return true;
  if (text == "false" || text == "False" || text == "FALSE") return false;
  return std::nullopt;
}

std::optional<std::variant<std::uint64_t, std::int64_t>> integer_word(std::string_view text) {
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'o' || text[1] == 'x')) {
    const int base = text[1] == 'o' ? 8 : 16;
    const auto digits = text.substr(2);
    const bool valid = all_of(digits, [base](char c) {
      return base == 8 ? (c >= '0' && c <= '7') : (is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
    });
    if (!valid) return std::nullopt;
    if (auto v = digits_value(digits, base)) return *v;
    return std::nullopt;
  }
  const bool negative = !text.empty() && text[0] == '-';
  const auto digits = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? text.substr(1) : text;
  if (!all_of(digits, is_digit)) return std::nullopt;
  const auto value = digits_value(digits, 10);
  if (!value) return std::nullopt;
  if (!negative || *value == 0) return *value;
  if (*value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1) return std::nullopt;
  return static_cast<std::int64_t>(0 - *value);
}

std::optional<double> float_word(std::string_view text) {
  const bool negative = !text.empty() && text[0] == '-';
  auto body = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? text.substr(1) : text;
  if (body == ".inf" || body == ".Inf" || body == ".INF") {
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  }
  if (text == ".nan" || text == ".NaN" || text == ".NAN") return std::numeric_limits<double>::quiet_NaN();
  // [0-9]+(\.[0-9]*)? or \.[0-9]+, then an optional exponent
  std::size_t i = 0;
  std::size_t int_digits = 0, frac_digits = 0;
  while (i < body.size() && is_digit(body[i])) ++i, ++int_digits;
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && is_digit(body[i])) ++i, ++frac_digits;
  }
  if (int_digits == 0 && frac_digits == 0) return std::nullopt;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
    const std::size_t exp_start = i;
    while (i < body.size() && is_digit(body[i])) ++i;
    if (i == exp_start) return std::nullopt;
  }
  if (i != body.size()) return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // Too large is infinite; too small is zero.
    const auto digits_end = body.find_first_of("eE");
    const bool huge = digits_end != std::string_view::npos && body.find('-', digits_end) == std::string_view::npos;
    value = huge ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

std::string found_scalar(std::string_view text, bool plain, bool with_value) {
  if (plain) {
    if (is_null_word(text)) return "null";
    if (auto flag = flag_word(text)) return with_value ? text::found_bool(*flag) : "boolean";
    if (auto integer = integer_word(text)) {
      if (!with_value) return "integer";
      return std::visit([](auto v) { return text::found_integer(v); }, *integer);
    }
    if (auto number = float_word(text)) return with_value ? text::found_float(*number) : "floating point";
  }
  return with_value ? text::found_string(text) : "string";
}

namespace {

bool is_octal(char c) { return c >= '0' && c <= '7'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The end of the run of characters from `at` that match.
template <class Pred>
std::size_t run_end(std::string_view text, std::size_t at, Pred pred) {
  while (at < text.size() && pred(text[at])) ++at;
  return at;
}

// Whether the whole text after `prefix` is a non-empty run of matching characters.
template <class Pred>
bool rest_is(std::string_view text, std::string_view prefix, Pred pred) {
  return text.size() > prefix.size() && text.starts_with(prefix) && run_end(text, prefix.size(), pred) == text.size();
}

// A digit, then digits or underscores: the integer part of YAML 1.1 numbers.
std::size_t integer_part_end(std::string_view text, std::size_t at) {
  if (at >= text.size() || !is_digit(text[at])) return at;
  return run_end(text, at + 1, [](char c) { return is_digit(c) || c == '_'; });
}

// Sexagesimal groups ":5", ":59" (one or more) from `at`: where they end, or
// `at` when there is none. Two digits are taken whenever they form a group,
// since a digit left over could not continue the number.
std::size_t sexagesimal_end(std::string_view text, std::size_t at) {
  while (at + 1 < text.size() && text[at] == ':' && is_digit(text[at + 1])) {
    const bool two = text[at + 1] <= '5' && at + 2 < text.size() && is_digit(text[at + 2]);
    at += two ? 3 : 2;
  }
  return at;
}

// An exponent "e", an optional sign and digits, from `at` to the end of the text.
bool is_exponent_to_end(std::string_view text, std::size_t at) {
  if (at >= text.size() || (text[at] != 'e' && text[at] != 'E')) return false;
  ++at;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  return at < text.size() && run_end(text, at, is_digit) == text.size();
}

// Numbers as YAML 1.1 (its published forms, separators, bases and
// sexagesimal included) or YAML 1.2 would read them. One pass per form, each
// linear in the length of the text.
bool reads_as_number(std::string_view text) {
  if (rest_is(text, "0o", is_octal)) return true;  // YAML 1.2 octal, unsigned only
  const std::string_view body = !text.empty() && (text[0] == '+' || text[0] == '-') ? text.substr(1) : text;
  if (body.empty()) return false;
  // Integers: binary, hexadecimal, octal with a leading 0, decimal with separators.
  if (rest_is(body, "0b", [](char c) { return c == '0' || c == '1' || c == '_'; })) return true;
  if (rest_is(body, "0x", [](char c) { return is_hex(c) || c == '_'; })) return true;
  if (rest_is(body, "0", [](char c) { return is_octal(c) || c == '_'; })) return true;
  if (body == "0") return true;
  const std::size_t integer_end = integer_part_end(body, 0);
  if (integer_end == body.size()) return body[0] != '0' || run_end(body, 0, is_digit) == body.size();
  // Sexagesimal: 1:30 (an integer, no leading 0) and 0:30.5 (a float).
  if (integer_end > 0) {
    const std::size_t groups_end = sexagesimal_end(body, integer_end);
    if (groups_end > integer_end) {
      if (groups_end == body.size()) return body[0] != '0';
      if (body[groups_end] == '.')
        return run_end(body, groups_end + 1, [](char c) { return is_digit(c) || c == '_'; }) == body.size();
      return false;
    }
  }
  // Floats with a point: 1.5, .5, 1_000.5, 1.2.3, 6.8523015e+5.
  if (body[integer_end] == '.') {
    const std::size_t fraction_end = run_end(body, integer_end + 1, [](char c) { return is_digit(c) || c == '.' || c == '_'; });
    return fraction_end == body.size() || is_exponent_to_end(body, fraction_end);
  }
  // Floats with an exponent only: 1e5 (digits only before it).
  const std::size_t digits_end = run_end(body, 0, is_digit);
  return digits_end > 0 && is_exponent_to_end(body, digits_end);
}

// Words that some YAML reader, 1.1 or 1.2, takes for something else than text.
bool reads_as_other_than_text(std::string_view text) {
  if (text.empty() || text == "~" || text == "<<" || text == "=") return true;
  // The words, and ".inf" and ".nan" with a sign, are five characters at most.
  if (text.size() <= 5) {
    static constexpr std::array<std::string_view, 9> words{"null", "y", "n", "yes", "no", "on", "off", "true", "false"};
    const std::string folded = lower(text);
    if (std::find(words.begin(), words.end(), folded) != words.end()) return true;
    std::string_view unsigned_word = folded;
    if (unsigned_word[0] == '+' || unsigned_word[0] == '-') unsigned_word.remove_prefix(1);
    if (unsigned_word == ".inf" || unsigned_word == ".nan") return true;
  }
  std::string_view rest = text;
  if (rest[0] == '+' || rest[0] == '-') rest.remove_prefix(1);
  if (!rest.empty() && (is_digit(rest[0]) || rest[0] == '.') && reads_as_number(text)) return true;
  // Dates and times: 2001-12-14, 2001-12-14t21:59:43.10-05:00, 2001-12-14 21:59:43.10 -5
  if (text.size() >= 8 && all_of(text.substr(0, 4), is_digit) && text[4] == '-' && is_digit(text[5])) return true;
  return false;
}

// Control characters, and the Unicode line breaks and byte order mark that
// YAML readers fold or drop inside plain and single-quoted texts.
bool needs_escapes(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {  // ASCII: no decoding needed
      if ((byte < 0x20 && byte != '\n') || byte == 0x7f) return true;
      ++at;
      continue;
    }
    const auto sequence = app::text::utf8::next(text, at);
    if (sequence.valid) {
      const char32_t c = app::text::utf8::code_point(text, at, sequence.length);
      if ((c < 0x20 && c != '\n') || c == 0x7f || c == 0x85 || c == 0x2028 || c == 0x2029 || c == 0xfeff) return true;
    }
    at += sequence.length;
  }
  return false;
}

}  // namespace

Style style_for(std::string_view text) {
  if (needs_escapes(text)) return Style::double_quoted;
  if (text.find('\n') != std::string_view::npos) {
    // A literal block keeps one final line break or none; more would leave
    // the document open-ended, which the emitter closes with a marker.
    const auto last = text.find_last_not_of('\n');
    const auto trailing = last == std::string_view::npos ? text.size() : text.size() - last - 1;
    return last != std::string_view::npos && trailing <= 1 ? Style::literal : Style::double_quoted;
  }
  return reads_as_other_than_text(text) ? Style::double_quoted : Style::plain;
}

}  // namespace app::records::yaml
