#pragma once
// The byte-level JSON reader under the typed record readers: one pass over the
// text, tokens read in place, failures noted with the byte they were noticed
// at. Line and column are computed only when a failure text is taken.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "records/json/value.h"

namespace app::records::json {

// A number as written: non-negative integers, negative integers and floats
// (anything with a fraction or exponent, or an integer beyond 64 bits).
struct Number {
  enum class Kind : std::uint8_t { unsigned_integer, negative_integer, floating };
  Kind kind = Kind::unsigned_integer;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double f = 0;
  std::string found() const;  // "integer `5`", "floating point `5.0`"
};

class Reader {
 public:
  explicit Reader(std::string_view text);

  // Skips whitespace and returns the next byte, or -1 at the end of the text.
  int peek() {
    while (pos_ < size_) {
      const auto c = static_cast<unsigned char>(text_[pos_]);
      if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return c;
      ++pos_;
    }
    return -1;
  }
  void bump() { ++pos_; }
  // Bytes read so far, and bytes left.
  std::size_t consumed() const { return pos_; }
  std::size_t left() const { return size_ - pos_; }

  // --- failures -----------------------------------------------------------
  // Every reading function returns false once a failure is noted; the first
  // failure wins. A pending failure takes its position when the record that
  // raised it has closed (a record-level failure points past the record).
  bool fail_consumed(std::string message) { return fail_at(std::move(message), pos_); }
  bool fail_peek(std::string message) { return fail_at(std::move(message), pos_ < size_ ? pos_ + 1 : size_); }
  bool fail_pending(std::string message);
  // Gives a pending failure its position after closing the current object or array.
  void settle_object();
  void settle_array();
  bool failed() const { return failed_; }
  // The failure text with " at line L column C".
  std::string error() const;

  // --- tokens -------------------------------------------------------------
  // At '"' (not yet consumed): reads a string, escapes resolved, checked to be UTF-8.
  // The view points into the text or into the scratch buffer, valid until the next read.
  bool read_string(std::string_view& out);
  // At 'n', 't' or 'f': the whole word; fails with "expected ident" on a misspelling.
  bool read_word(std::string_view word);
  // At '-' or a digit: a number, its value computed.
  bool read_number(Number& out);
  // Skips one value of any kind and depth without recursion and without
  // counting its nesting.
  bool skip_value();
  // Reads one value of any kind into an owned value; nesting counts.
  bool read_any(JsonValue& out);
  // With the next byte being the start of a value of the wrong kind: reads
  // that value's head and fails with the invalid-type text.
  bool invalid_type(std::string_view expected);
  bool eof_value() { return fail_peek("EOF while parsing a value"); }

  // --- containers ---------------------------------------------------------
  // At '[' or '{': counts one nesting level and consumes the bracket.
  bool enter();
  void leave() { ++depth_left_; }
  // Inside an object: 1 when a key was read (into key), 0 at the closing
  // brace (not consumed), -1 on failure.
  int next_key(bool& first, std::string_view& key);
  bool colon();
  bool end_object();
  // Inside an array: 1 when an element follows (cursor at it), 0 at the
  // closing bracket (not consumed), -1 on failure.
  int next_element(bool& first);
  bool end_array();
  // After the top-level value: only whitespace may follow.
  bool end_text();

 private:
  bool fail_at(std::string message, std::size_t counted);
  // Scans one number; computes its value when out is given.
  bool scan_number(Number* out);
  bool eof_value_consumed() { return fail_consumed("EOF while parsing a value"); }
  bool read_escape(std::string& out);
  bool read_hex4(std::uint32_t& out);
  bool skip_string();
  // Moves past the bytes up to a quote, backslash or control character;
  // true when a byte beyond ASCII was among them.
  bool skip_plain_bytes();

  const char* text_;
  std::size_t size_;
  std::size_t pos_ = 0;
  int depth_left_ = 128;
  bool failed_ = false;
  bool pending_ = false;
  std::size_t error_counted_ = 0;
  std::string message_;
  std::string scratch_;
};

}  // namespace app::records::json
