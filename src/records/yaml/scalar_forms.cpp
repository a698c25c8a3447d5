/*
 * Scans a text once and tells which YAML forms can hold it. An empty text and simple visible ASCII
 * are answered up front; other texts are walked character by character, gathering flags about
 * indicators, spaces, line breaks and unprintable characters. The flags are turned into
 * permissions at the end, each one taking forms away.
 */
#include "records/yaml/scalar_forms.h"

namespace app::records::yaml {
namespace {

// Gives 0 past the end, so the look-ahead in the functions below needs no bounds checks; a
// sequence cut short matches no line break.
unsigned char byte_at(std::string_view text, std::size_t at) {
  return at < text.size() ? static_cast<unsigned char>(text[at]) : 0;
}

// A blank, a line break, a NUL or the end of the text.
bool is_blank_or_end_at(std::string_view text, std::size_t at) {
  const unsigned char c = byte_at(text, at);
  return c == ' ' || c == '\t' || c == 0 || is_break_at(text, at);
}

bool is_one_of(char c, std::string_view set) { return set.find(c) != std::string_view::npos; }

}  // namespace

bool is_break_at(std::string_view text, std::size_t at) {
  const unsigned char c = byte_at(text, at);
  if (c == '\r' || c == '\n') return true;
  // NEL is C2 85 in UTF-8; LS and PS are E2 80 A8 and E2 80 A9.
  if (c == 0xC2) return byte_at(text, at + 1) == 0x85;
  return c == 0xE2 && byte_at(text, at + 1) == 0x80 && (byte_at(text, at + 2) == 0xA8 || byte_at(text, at + 2) == 0xA9);
}

// Decides by the lead byte and, where a range is split, the bytes after it. LS and PS pass as
// printable here through their lead byte E2, and so does line feed, so a caller that cares about
// breaks must also ask is_break_at.
bool is_printable_at(std::string_view text, std::size_t at) {
  const unsigned char c = byte_at(text, at);
  const unsigned char next = byte_at(text, at + 1);
  if (c == 0x0A || (c >= 0x20 && c <= 0x7E)) return true;
  // C2 80 to C2 9F are the C1 controls; printable characters start again at U+00A0.
  if (c == 0xC2) return next >= 0xA0;
  if (c > 0xC2 && c < 0xED) return true;
  // From ED A0 on, the bytes would encode surrogates.
  if (c == 0xED) return next < 0xA0;
  if (c == 0xEE) return true;
  if (c == 0xEF) {
    const unsigned char last = byte_at(text, at + 2);
    return !(next == 0xBB && last == 0xBF) && !(next == 0xBF && (last == 0xBE || last == 0xBF));
  }
  return false;
}

namespace {

// Most texts of a configuration (names, hosts, ids, paths, rules) are visible
// ASCII without spaces that neither start with an indicator nor end with a
// colon: every form is open to them, without looking at them character by character.
bool is_plain_safe(std::string_view text) {
  const auto first = static_cast<unsigned char>(text.front());
  if (is_one_of(static_cast<char>(first), "#,[]{}&*!|>'\"%@`?:-.")) return false;
  if (text.back() == ':') return false;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7F) return false;
  }
  return true;
}

}  // namespace

ScalarForms scalar_forms(std::string_view text) {
  if (text.empty()) return {.multiline = false, .plain = true, .single_quoted = true, .literal = false};
  if (is_plain_safe(text)) return {};

  // At the start of a line these would read as document markers.
  bool block_indicators = text.starts_with("---") || text.starts_with("...");
  bool line_breaks = false, special_characters = false;
  bool leading_space = false, leading_break = false, trailing_space = false, trailing_break = false;
  bool break_space = false, space_break = false, previous_space = false, previous_break = false;
  // The start of the text counts as whitespace before it, and its end as whitespace after it.
  bool preceded_by_whitespace = true;
  bool followed_by_whitespace = is_blank_or_end_at(text, sequence_length(byte_at(text, 0)));

  for (std::size_t at = 0; at < text.size();) {
    const char c = text[at];
    const std::size_t width = sequence_length(static_cast<unsigned char>(c));
    if (at == 0) {
      if (is_one_of(c, "#,[]{}&*!|>'\"%@`")) block_indicators = true;
      if ((c == '?' || c == ':' || c == '-') && followed_by_whitespace) block_indicators = true;
    } else {
      if (c == ':' && followed_by_whitespace) block_indicators = true;
      if (c == '#' && preceded_by_whitespace) block_indicators = true;
    }
    if (!is_printable_at(text, at)) special_characters = true;
    const bool is_break = is_break_at(text, at);
    if (is_break) line_breaks = true;
    const bool last = at + width >= text.size();
    if (c == ' ') {
      leading_space = leading_space || at == 0;
      trailing_space = trailing_space || last;
      break_space = break_space || previous_break;
      previous_space = true;
      previous_break = false;
    } else if (is_break) {
      leading_break = leading_break || at == 0;
      trailing_break = trailing_break || last;
      space_break = space_break || previous_space;
      previous_space = false;
      previous_break = true;
    } else {
      previous_space = false;
      previous_break = false;
    }
    preceded_by_whitespace = is_blank_or_end_at(text, at);
    at += width;
    // Looks one character beyond the next one, so that the next round knows what follows its own
    // character.
    if (at < text.size()) followed_by_whitespace = is_blank_or_end_at(text, at + sequence_length(byte_at(text, at)));
  }

  ScalarForms forms{.multiline = line_breaks};
  if (leading_space || leading_break || trailing_space || trailing_break || line_breaks || block_indicators)
    forms.plain = false;
  if (trailing_space) forms.literal = false;
  // A space after a break, as in "a\n b", still leaves the literal form. A space before a break,
  // as in "a \nb", leaves only double quotes.
  if (break_space) forms.plain = forms.single_quoted = false;
  if (space_break || special_characters) forms.plain = forms.single_quoted = forms.literal = false;
  return forms;
}

}  // namespace app::records::yaml
