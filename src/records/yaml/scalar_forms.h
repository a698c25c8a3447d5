#pragma once
// Which forms the YAML grammar lets a text take in a block document, as a
// well-known emitter (libyaml's) decides it: a plain text must not start with
// an indicator, hold ": " or " #", or begin or end with a space; a
// single-quoted one must not mix spaces and line breaks; a literal block must
// not end in a space; and none but the double-quoted form may hold a
// character outside YAML's printable set. style_for (scalar.h) chooses the
// form a text asks for; these rules say which form it gets.
#include <string_view>

namespace app::records::yaml {

struct ScalarForms {
  bool multiline = false;        // holds a line break
  bool plain = true;             // may be written plain
  bool single_quoted = true;     // may be written in single quotes
  bool literal = true;           // may be written as a literal block
};

// The text must be valid UTF-8.
ScalarForms scalar_forms(std::string_view text);

// Whether the character at `at` (valid UTF-8) is in YAML's printable set as
// the emitter counts it: tab and the line breaks other than line feed, the
// C1 controls, U+FEFF, U+FFFE, U+FFFF and, for this emitter, every character
// beyond U+FFFF fall outside it.
bool is_printable_at(std::string_view text, std::size_t at);

// The length of the UTF-8 sequence that starts with this byte.
inline std::size_t sequence_length(unsigned char lead) {
  return lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 4;
}

// A line break: CR, LF, NEL, LS or PS.
bool is_break_at(std::string_view text, std::size_t at);

}  // namespace app::records::yaml
