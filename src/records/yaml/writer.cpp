/*
 * Writes block-style YAML straight into a string, without libyaml. A collection begun is held as
 * waiting until its first child or its end shows whether it is empty, so anything that writes a
 * node calls settle_waiting first and place_node next. place_node writes the `-`, `?` or `:` that
 * the parent's `next` state calls for and moves a mapping on between key and value. For scalars,
 * the style asked for is then lowered to a form that scalar_forms permits. `whitespace_`,
 * `indention_` and `column_` describe the end of the output and decide where spaces and line
 * breaks go.
 */
#include "records/yaml/writer.h"

#include <array>

#include "records/yaml/scalar_forms.h"
#include "text/utf8.h"

namespace app::records::yaml {
namespace {

constexpr int step = 2;                    // spaces per indentation level
constexpr std::size_t simple_key_limit = 128;  // bytes; a longer key is written as a "? " key

// The escape of a character that a double-quoted text cannot hold as it is.
void append_escape(std::string& out, char32_t c) {
  out += '\\';
  switch (c) {
    case 0x00: out += '0'; return;
    case 0x07: out += 'a'; return;
    case 0x08: out += 'b'; return;
    case 0x09: out += 't'; return;
    case 0x0A: out += 'n'; return;
    case 0x0B: out += 'v'; return;
    case 0x0C: out += 'f'; return;
    case 0x0D: out += 'r'; return;
    case 0x1B: out += 'e'; return;
    case 0x22: out += '"'; return;
    case 0x5C: out += '\\'; return;
    case 0x85: out += 'N'; return;
    case 0xA0: out += '_'; return;
    case 0x2028: out += 'L'; return;
    case 0x2029: out += 'P'; return;
    default: break;
  }
  const int digits = c <= 0xFF ? 2 : c <= 0xFFFF ? 4 : 8;
  out += digits == 2 ? 'x' : digits == 4 ? 'u' : 'U';
  static constexpr std::array<char, 16> hex{'0', '1', '2', '3', '4', '5', '6', '7',
                                            '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += hex[(c >> shift) & 0xF];
}

bool is_byte_order_mark_at(std::string_view text, std::size_t at) {
  return text.substr(at, 3) == "\xEF\xBB\xBF";
}

}  // namespace

void Writer::text(std::string_view value) {
  // Repair comes before the choice of style, because scalar_forms needs valid UTF-8. Valid texts
  // are passed on without a copy.
  if (!app::text::utf8::is_valid(value)) {
    const std::string checked = app::text::utf8::repaired(value);
    scalar(checked, style_for(checked));
    return;
  }
  scalar(value, style_for(value));
}

// Skips style_for, which would quote words such as `true` or `5`.
void Writer::word(std::string_view value) { scalar(value, Style::plain); }

void Writer::begin(Kind kind) {
  // This child proves that a waiting parent is not empty, so the parent must be opened before the
  // child is placed in it.
  settle_waiting(false);
  waiting_place_ = place_node(false);
  waiting_ = true;
  waiting_kind_ = kind;
}

void Writer::end(Kind kind) {
  // Still waiting means empty: nothing was pushed on `open_` or `indents_`, so nothing is popped.
  if (waiting_) {
    settle_waiting(true);
    return;
  }
  (void)kind;  // the callers pair every end with its begin
  restore_indent();
  open_.pop_back();
}

void Writer::settle_waiting(bool ending) {
  if (!waiting_) return;
  waiting_ = false;
  const bool mapping = waiting_kind_ == Kind::mapping;
  if (ending) {
    indicator(mapping ? "{" : "[", true, true, false);
    indicator(mapping ? "}" : "]", false, false, false);
    return;
  }
  // A sequence that is a mapping's value starts at the key's own column.
  increase_indent(!mapping && waiting_place_.in_mapping && !indention_);
  open_.push_back({waiting_kind_, mapping ? Next::key : Next::item});
}

// The argument says whether the node could be a simple key; collections pass false and so get the
// `? ` form as keys. The root gets no indicator.
Writer::Place Writer::place_node(bool fits_simple_key) {
  if (open_.empty()) return {};  // the document's root
  Open& parent = open_.back();
  switch (parent.next) {
    case Next::item:
      write_indent();
      indicator("-", true, false, true);
      return {};
    case Next::key:
      write_indent();
      if (fits_simple_key) {
        parent.next = Next::value_after_simple_key;
        return {.in_mapping = true, .simple_key = true};
      }
      indicator("?", true, false, true);
      parent.next = Next::value_after_complex_key;
      return {.in_mapping = true};
    case Next::value_after_simple_key:
      // Written right against the key. The space after the colon comes from whatever follows, so a
      // value on the next line leaves no trailing space.
      indicator(":", false, false, false);
      break;
    case Next::value_after_complex_key:
      write_indent();
      indicator(":", true, false, true);
      break;
  }
  parent.next = Next::key;
  return {.in_mapping = true};
}

void Writer::scalar(std::string_view value, Style asked) {
  hand_out_full_piece();
  settle_waiting(false);
  const ScalarForms forms = scalar_forms(value);
  const Place place = place_node(!forms.multiline && value.size() <= simple_key_limit);

  enum class Form { plain, single_quoted, double_quoted, literal };
  // The order of these steps matters, as each sees the result of the one before. `a: b` asked for
  // as plain becomes single-quoted; a text that single quotes cannot hold either falls through to
  // double quotes, which take anything.
  Form form = asked == Style::plain ? Form::plain : asked == Style::literal ? Form::literal : Form::double_quoted;
  if (place.simple_key && forms.multiline) form = Form::double_quoted;
  if (form == Form::plain && (!forms.plain || (value.empty() && place.simple_key))) form = Form::single_quoted;
  if (form == Form::single_quoted && !forms.single_quoted) form = Form::double_quoted;
  if (form == Form::literal && (!forms.literal || place.simple_key)) form = Form::double_quoted;

  // A scalar's own indentation only shows in the lines of a literal block.
  const int outer = indent_;
  // Raised for this scalar alone and put back below. At the root, where indent_ is negative, a
  // literal block is indented by one step.
  indent_ = indent_ < 0 ? step : indent_ + step;
  switch (form) {
    case Form::plain: write_plain(value); break;
    case Form::single_quoted: write_single_quoted(value); break;
    case Form::double_quoted: write_double_quoted(value); break;
    case Form::literal: write_literal(value); break;
  }
  indent_ = outer;
}

void Writer::write_plain(std::string_view value) {
  // No space is left after a key whose value is empty.
  if (!whitespace_ && !value.empty()) put(' ');
  out_ += value;
  column_ += value.size();
  whitespace_ = false;
  indention_ = false;
}

void Writer::write_single_quoted(std::string_view value) {
  indicator("'", true, false, false);
  for (const char c : value) {
    // A quote inside is doubled: `it's` becomes `'it''s'`.
    if (c == '\'') put('\'');
    put(c);
  }
  indicator("'", false, false, false);
  whitespace_ = false;
  indention_ = false;
}

void Writer::write_double_quoted(std::string_view value) {
  indicator("\"", true, false, false);
  for (std::size_t at = 0; at < value.size();) {
    const auto length = sequence_length(static_cast<unsigned char>(value[at]));
    const char c = value[at];
    // Line breaks are tested apart from printability because line feed, LS and PS count as
    // printable. With them escaped, the result stays on one line.
    if (!is_printable_at(value, at) || is_byte_order_mark_at(value, at) || is_break_at(value, at) || c == '"' ||
        c == '\\') {
      const auto before = out_.size();
      append_escape(out_, app::text::utf8::code_point(value, at, length));
      column_ += out_.size() - before;
    } else {
      out_.append(value, at, length);
      column_ += length;
    }
    at += length;
  }
  indicator("\"", false, false, false);
  whitespace_ = false;
  indention_ = false;
}

void Writer::write_literal(std::string_view value) {
  indicator("|", true, false, false);
  // A reader takes the block's indentation from its first non-empty line. When the text begins
  // with a space or a break, the indentation is stated instead, giving `|2`.
  if (value.front() == ' ' || is_break_at(value, 0)) indicator(std::string(1, static_cast<char>('0' + step)), false, false, false);
  // Chomping: strip when the text does not end in a line break, keep when it
  // ends in more than one (never asked for: style_for quotes those).
  std::size_t last = value.size() - 1;
  while (last > 0 && (static_cast<unsigned char>(value[last]) & 0xC0) == 0x80) --last;
  // "ab" gets `|-` and "ab\n" a bare `|`. The loops step back over continuation bytes, so that the
  // test lands on the first byte of a character.
  if (!is_break_at(value, last)) {
    indicator("-", false, false, false);
  } else {
    std::size_t before = last;
    if (before > 0) {
      do --before;
      while (before > 0 && (static_cast<unsigned char>(value[before]) & 0xC0) == 0x80);
    }
    if (last == 0 || is_break_at(value, before)) indicator("+", false, false, false);
  }
  put_break();
  indention_ = true;
  whitespace_ = true;
  bool breaks = true;
  for (std::size_t at = 0; at < value.size();) {
    const auto length = sequence_length(static_cast<unsigned char>(value[at]));
    if (is_break_at(value, at)) {
      if (value[at] == '\n') {
        put_break();
      } else {
        out_.append(value, at, length);
        // These breaks are copied as they are, so the column is reset by hand.
        column_ = 0;
      }
      indention_ = true;
      breaks = true;
    } else {
      // Indentation is written once a line has content, so empty lines stay without trailing
      // spaces.
      if (breaks) write_indent();
      out_.append(value, at, length);
      column_ += length;
      indention_ = false;
      breaks = false;
    }
    at += length;
  }
}

void Writer::write_indent() {
  const auto indent = static_cast<std::size_t>(indent_ >= 0 ? indent_ : 0);
  // No break is added when the line holds nothing but indentation and indicators short of the
  // target. After `-` at column 0 with a target of 2, one space is added and a nested mapping
  // starts on the same line, as in `- a: 1`.
  if (!indention_ || column_ > indent || (column_ == indent && !whitespace_)) put_break();
  while (column_ < indent) put(' ');
  whitespace_ = true;
  indention_ = true;
}

void Writer::indicator(std::string_view text, bool needs_space_before, bool leaves_space, bool keeps_indention) {
  if (needs_space_before && !whitespace_) put(' ');
  out_ += text;
  column_ += text.size();
  whitespace_ = leaves_space;
  // `-`, `?` and the `:` of a complex key keep the flag, which lets a nested collection begin
  // beside them; other indicators clear it.
  indention_ = indention_ && keeps_indention;
}

// An indentless sequence still pushes the old value, so that every restore_indent has its match.
void Writer::increase_indent(bool indentless) {
  indents_.push_back(indent_);
  if (indent_ < 0) {
    indent_ = 0;
  } else if (!indentless) {
    indent_ += step;
  }
}

void Writer::restore_indent() {
  indent_ = indents_.back();
  indents_.pop_back();
}

std::string Writer::finish() {
  settle_waiting(true);
  // Ends the last line. After a literal block that ended in its own line break the flags are still
  // set, and no blank line is added.
  write_indent();
  // With an output set, the rest goes there and the returned string is empty.
  if (output_) {
    if (!out_.empty()) output_(out_);
    return {};
  }
  return std::move(out_);
}

}  // namespace app::records::yaml
