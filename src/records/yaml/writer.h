#pragma once
// Block-style YAML writing, straight into one text: one document without
// markers, mappings and sequences in block style (empty ones as {} and []),
// keys in the order given, each text in the form style_for asks for where the
// grammar allows it (scalar_forms.h), else the next safer one. The layout is
// the one libyaml's emitter gives with two-space indents, unlimited width and
// Unicode output: sequences inside mappings are not indented, a key that does
// not fit on one line (over 128 bytes, or several lines) is written as a
// "? " key. Texts that are not UTF-8 have their broken sequences replaced by
// U+FFFD. Writing cannot fail.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "records/yaml/scalar.h"

namespace app::records::yaml {

class Writer {
 public:
  // Where the text goes in pieces as it grows, instead of being kept whole.
  using Output = std::function<void(std::string_view piece)>;
  static constexpr std::size_t piece_size = 64 * 1024;

  Writer() = default;
  explicit Writer(Output output) : output_(std::move(output)) { out_.reserve(piece_size + 4096); }

  void begin_mapping() { begin(Kind::mapping); }
  void end_mapping() { end(Kind::mapping); }
  void begin_sequence() { begin(Kind::sequence); }
  void end_sequence() { end(Kind::sequence); }
  // A text, quoted where a reader would otherwise take it for something else.
  void text(std::string_view value);
  // A word written as it stands: numbers, flags, null, the format's key names.
  void word(std::string_view value);

  // Ends the document; the text ends with a line feed. Returns the text, or
  // with an output, hands it the rest and returns nothing.
  std::string finish();

 private:
  enum class Kind : std::uint8_t { mapping, sequence };
  // What an open block container takes next.
  enum class Next : std::uint8_t { item, key, value_after_simple_key, value_after_complex_key };
  struct Open {
    Kind kind;
    Next next;
  };
  // Where a node stands.
  struct Place {
    bool in_mapping = false;
    bool simple_key = false;
  };

  void begin(Kind kind);
  void end(Kind kind);
  void scalar(std::string_view value, Style asked);
  // A container begun but not yet given its first node or its end: only then
  // is it known whether it is written as a block or as an empty {} / [].
  void settle_waiting(bool ending);
  Place place_node(bool fits_simple_key);

  void write_plain(std::string_view value);
  void write_single_quoted(std::string_view value);
  void write_double_quoted(std::string_view value);
  void write_literal(std::string_view value);

  void put(char c) {
    out_ += c;
    ++column_;
  }
  void put_break() {
    out_ += '\n';
    column_ = 0;
  }
  void write_indent();
  void indicator(std::string_view text, bool needs_space_before, bool leaves_space, bool keeps_indention);
  // For a block container.
  void increase_indent(bool indentless);
  void restore_indent();

  void hand_out_full_piece() {
    if (output_ && out_.size() >= piece_size) {
      output_(out_);
      out_.clear();
    }
  }

  Output output_;
  std::string out_;
  std::size_t column_ = 0;
  bool whitespace_ = true;  // the last thing written was a space or a line start
  bool indention_ = true;   // only indentation so far on this line
  int indent_ = -1;
  std::vector<int> indents_;
  std::vector<Open> open_;
  bool waiting_ = false;
  Kind waiting_kind_ = Kind::mapping;
  Place waiting_place_;
};

}  // namespace app::records::yaml
