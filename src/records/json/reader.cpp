/*
 * Reads JSON from a borrowed text through one cursor, pos_, which the typed readers of codec.h and
 * read_any move forward together. A container is walked in steps: enter, then next_element, or
 * next_key and colon, until one returns 0, then leave and the matching end call. Only the first
 * failure is kept, so callers simply pass false outward. A failure raised as pending gets its
 * position later, when the container around it is settled, and error turns that byte count into a
 * line and column.
 */
#include "records/json/reader.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "records/text.h"
#include "text/utf8.h"

namespace app::records::json {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Gives -1 for a byte that is no hex digit, so the sign must be tested before the result is
// shifted into a number.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr std::string_view kEofString = "EOF while parsing a string";
constexpr std::string_view kControlInString = "control character (\\u0000-\\u001F) found while parsing a string";

// Within an object, a later member of the same key replaces the earlier
// value and keeps the earlier place.
void merge_repeated_keys(JsonValue::Object& members) {
  if (members.size() < 2) return;
  // Indices are sorted rather than members, so equal keys become neighbours while the members keep
  // their places: for keys a, b, a the order is 0, 2, 1.
  std::vector<std::size_t> order(members.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return members[a].key < members[b].key; });
  std::vector<bool> drop(members.size(), false);
  bool any = false;
  for (std::size_t i = 0; i < order.size();) {
    std::size_t j = i + 1;
    // The stable sort keeps text order among equal keys: the last one wins.
    while (j < order.size() && members[order[j]].key == members[order[i]].key) {
      // Every later duplicate overwrites the value of the earliest member in its group: a:1, b:2,
      // a:3 becomes a:3, b:2 and index 2 is marked for dropping.
      members[order[i]].value = std::move(members[order[j]].value);
      drop[order[j]] = true;
      any = true;
      ++j;
    }
    i = j;
  }
  if (!any) return;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (!drop[i]) {
      // Until the first dropped member kept equals i, and the test avoids moving a member onto
      // itself.
      if (kept != i) members[kept] = std::move(members[i]);
      ++kept;
    }
  }
  members.resize(kept);
}

}  // namespace

// scan_number fills only the member that belongs to kind, so kind has to be looked at before u, i
// or f is read.
std::string Number::found() const {
  switch (kind) {
    case Kind::unsigned_integer: return text::found_integer(u);
    case Kind::negative_integer: return text::found_integer(i);
    case Kind::floating: break;
  }
  return text::found_float(f);
}

// Only the pointer and size are stored. The text must outlive the reader, the views read_string
// hands out and the call to error, which scans the text again.
Reader::Reader(std::string_view text) : text_(text.data()), size_(text.size()) {}

// Later calls change nothing, so the innermost cause survives while outer readers unwind. The
// result is false in every case, which lets callers return the call directly.
bool Reader::fail_at(std::string message, std::size_t counted) {
  if (!failed_) {
    failed_ = true;
    message_ = std::move(message);
    error_counted_ = counted;
  }
  return false;
}

// For failures of a whole record, such as a missing field or a value outside its set. The position
// stays open until settle_object or settle_array fixes it; if neither runs, error uses pos_ as it
// stands.
bool Reader::fail_pending(std::string message) {
  if (!failed_) {
    failed_ = true;
    pending_ = true;
    message_ = std::move(message);
  }
  return false;
}

// Takes the closing brace when it comes next, so the reported position lies just past the record:
// {} with a missing field is reported at column 2. Clearing pending_ keeps the containers further
// out from moving the position again.
void Reader::settle_object() {
  if (!pending_) return;
  if (peek() == '}') bump();
  error_counted_ = pos_;
  pending_ = false;
}

// Works as settle_object does, but a failed element may also be followed by a comma, which is then
// counted as part of the position.
void Reader::settle_array() {
  if (!pending_) return;
  const int c = peek();
  if (c == ']') {
    bump();
  } else if (c == ',') {
    bump();
    peek();
  }
  error_counted_ = pos_;
  pending_ = false;
}

std::string Reader::error() const {
  const std::size_t counted = pending_ ? pos_ : error_counted_;
  std::size_t line = 1, column = 0;
  for (std::size_t i = 0; i < counted; ++i) {
    if (text_[i] == '\n') {
      ++line;
      column = 0;
    } else {
      ++column;
    }
  }
  return message_ + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

bool Reader::read_hex4(std::uint32_t& out) {
  // The cursor is moved to the end before failing, so the cut-off digits count as consumed. The
  // subtraction cannot wrap because pos_ never passes size_.
  if (size_ - pos_ < 4) {
    pos_ = size_;
    return fail_consumed(std::string(kEofString));
  }
  out = 0;
  bool ok = true;
  // A bad digit does not end the loop: all four bytes are consumed before the failure is raised,
  // so pos_ is the same whichever digit was wrong. The digits 00e9 build 0, 0, 0xe and then 0xe9.
  for (int k = 0; k < 4; ++k) {
    const int v = hex_value(text_[pos_ + static_cast<std::size_t>(k)]);
    if (v < 0) ok = false;
    out = (out << 4) | static_cast<std::uint32_t>(v < 0 ? 0 : v);
  }
  pos_ += 4;
  return ok || fail_consumed("invalid escape");
}

// Expects the backslash to be consumed already and appends the decoded character to out as UTF-8.
// On failure out may hold part of the string and must not be used.
bool Reader::read_escape(std::string& out) {
  if (pos_ == size_) return fail_consumed(std::string(kEofString));
  switch (text_[pos_++]) {
    case '"': out += '"'; return true;
    case '\\': out += '\\'; return true;
    case '/': out += '/'; return true;
    case 'b': out += '\b'; return true;
    case 'f': out += '\f'; return true;
    case 'n': out += '\n'; return true;
    case 'r': out += '\r'; return true;
    case 't': out += '\t'; return true;
    case 'u': break;
    default: return fail_consumed("invalid escape");
  }
  std::uint32_t first = 0;
  if (!read_hex4(first)) return false;
  // A trailing half on its own is no character at all.
  if (first >= 0xdc00 && first <= 0xdfff) return fail_consumed("invalid unicode code point");
  // Outside both surrogate ranges the four digits are the code point itself and no second escape
  // is needed.
  if (first < 0xd800 || first > 0xdbff) {
    app::text::utf8::append(out, first);
    return true;
  }
  // A leading half must be followed at once by a \u escape of a trailing half.
  for (const char expected : {'\\', 'u'}) {
    if (pos_ == size_) return fail_consumed(std::string(kEofString));
    if (text_[pos_++] != expected) return fail_consumed("unexpected end of hex escape");
  }
  std::uint32_t second = 0;
  if (!read_hex4(second)) return false;
  if (second < 0xdc00 || second > 0xdfff) return fail_consumed("lone leading surrogate in hex escape");
  // Each half carries ten bits above 0x10000. For d83d and de00 this is 0x10000 + 0xf400 + 0x200 =
  // 0x1f600.
  app::text::utf8::append(out, 0x10000 + ((first - 0xd800) << 10) + (second - 0xdc00));
  return true;
}

// Inlined into the string readers: most strings are short keys, and the call
// would cost as much as the scan.
[[gnu::always_inline]] inline bool Reader::skip_plain_bytes() {
  // Plain bytes run until a quote, a backslash or a control character; the
  // text is looked at eight bytes at a time, and the first byte that stops
  // the run is found from the chunk's flags rather than byte by byte.
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  constexpr std::uint64_t highs = 0x8080808080808080ULL;
  std::uint64_t wide = 0;  // the high bits of the bytes passed
#if defined(__SSE2__)
  // Sixteen bytes at a time where the processor has the instructions (every x86-64 has).
  while (size_ - pos_ >= 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text_ + pos_));
    const __m128i quote = _mm_cmpeq_epi8(chunk, _mm_set1_epi8('"'));
    const __m128i backslash = _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\\'));
    // A byte below 0x20 is its own minimum with 0x1F.
    const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(chunk, _mm_set1_epi8(0x1F)), chunk);
    const auto stop = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(quote, backslash), control)));
    const auto high = static_cast<unsigned>(_mm_movemask_epi8(chunk));
    if (stop == 0) {
      wide |= high;
      pos_ += 16;
      continue;
    }
    const int before = std::countr_zero(stop);
    // Only bytes before the stop belong to the run. If the quote is at byte 5 the mask is 0x1f, so
    // bytes beyond ASCII after the quote do not mark this string as wide.
    wide |= high & ((1u << before) - 1);
    pos_ += static_cast<std::size_t>(before);
    return wide != 0;
  }
#endif
  // Finding the first stop by its lowest flag needs the first text byte to be the lowest byte of
  // the chunk, so other byte orders use the plain loop below. After the sixteen-byte loop this
  // handles a tail of 8 to 15 bytes.
  if constexpr (std::endian::native == std::endian::little) {
    while (size_ - pos_ >= 8) {
      std::uint64_t chunk = 0;
      std::memcpy(&chunk, text_ + pos_, 8);
      // The xor turns just the bytes equal to the wanted character into zero, which the
      // subtraction below then flags.
      const std::uint64_t quote = chunk ^ (ones * '"');
      const std::uint64_t backslash = chunk ^ (ones * '\\');
      // Each term flags a byte that is zero after the xor, or below 0x20. A
      // flag can be wrong only above a byte rightly flagged, so the lowest
      // flag is the first byte that stops the run.
      const std::uint64_t stop =
          (((quote - ones) & ~quote) | ((backslash - ones) & ~backslash) | ((chunk - ones * 0x20) & ~chunk)) & highs;
      if (stop == 0) {
        wide |= chunk & highs;
        pos_ += 8;
        continue;
      }
      // A flag sits at bit 7 of its byte. If byte 2 stops the run, the lowest flag is bit 23,
      // bits_before is 16, the mask covers two bytes and pos_ moves by 2.
      const int bits_before = std::countr_zero(stop) - 7;
      wide |= chunk & highs & ((std::uint64_t{1} << bits_before) - 1);
      pos_ += static_cast<std::size_t>(bits_before / 8);
      return wide != 0;
    }
  }
  // Finishes what is too short for a chunk. If no stop is found pos_ ends equal to size_, which is
  // how the callers recognise an unclosed string.
  for (; pos_ < size_; ++pos_) {
    const auto c = static_cast<unsigned char>(text_[pos_]);
    if (c == '"' || c == '\\' || c < 0x20) break;
    if (c >= 0x80) wide = 1;
  }
  return wide != 0;
}

// The view points into the text when there are no escapes, otherwise into scratch_. The next
// string with an escape clears scratch_, so the caller must be done with the view, or have copied
// it, before reading on.
bool Reader::read_string(std::string_view& out) {
  bump();  // the opening quote
  std::size_t start = pos_;
  bool copied = false;
  bool wide = false;  // a byte beyond ASCII was met: only then can the text be broken UTF-8
  for (;;) {
    // The scan must stand on the left of the or: with wide first, a true value would skip the call
    // and the cursor would stay where it is.
    wide = skip_plain_bytes() || wide;
    if (pos_ == size_) return fail_consumed(std::string(kEofString));
    const char c = text_[pos_];
    if (c == '"') {
      if (copied) {
        scratch_.append(text_ + start, pos_ - start);
        out = scratch_;
      } else {
        out = std::string_view(text_ + start, pos_ - start);
      }
      ++pos_;
      // Escapes give whole code points: only raw bytes beyond ASCII can break the text.
      return !wide || app::text::utf8::is_valid(out) || fail_consumed("invalid unicode code point");
    }
    if (c == '\\') {
      if (!copied) {
        scratch_.clear();
        copied = true;
      }
      // The plain run before the escape is copied first, then the decoded character, and start
      // moves past the escape. The closing quote adds the last run.
      scratch_.append(text_ + start, pos_ - start);
      ++pos_;
      if (!read_escape(scratch_)) return false;
      start = pos_;
      continue;
    }
    // The offending byte is consumed first, so that it counts in the reported position.
    ++pos_;
    return fail_consumed(std::string(kControlInString));
  }
}

bool Reader::skip_string() {
  bump();
  for (;;) {
    skip_plain_bytes();
    if (pos_ == size_) return fail_consumed(std::string(kEofString));
    const char c = text_[pos_++];
    if (c == '"') return true;
    if (c != '\\') return fail_consumed(std::string(kControlInString));
    // A skipped string is checked for its form only.
    if (pos_ == size_) return fail_consumed(std::string(kEofString));
    switch (text_[pos_++]) {
      case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't': break;
      case 'u': {
        std::uint32_t ignored = 0;
        // Any four hex digits pass; the value is dropped and surrogate halves are not paired,
        // since no text is built.
        if (!read_hex4(ignored)) return false;
        break;
      }
      default: return fail_consumed("invalid escape");
    }
  }
}

// The caller has already matched the first letter by peeking, so comparison starts at index 1.
// What follows the word is left to the next call: in nullx the x is met by whoever expects a
// comma, a bracket or the end.
bool Reader::read_word(std::string_view word) {
  bump();
  for (std::size_t k = 1; k < word.size(); ++k) {
    if (pos_ == size_) return eof_value_consumed();
    if (text_[pos_++] != word[k]) return fail_consumed("expected ident");
  }
  return true;
}

// Expects pos_ at a minus or a digit, as the first byte is read without a bounds test. With a null
// out it only checks the form and moves past the number. Integers that fit 64 bits stay exact; all
// others become a double.
bool Reader::scan_number(Number* out) {
  const std::size_t start = pos_;
  const bool negative = text_[pos_] == '-';
  if (negative) ++pos_;
  if (pos_ == size_) return eof_value_consumed();
  const char lead = text_[pos_++];
  std::uint64_t significand = 0;
  bool overflow = false;
  std::int64_t int_digits = 0;  // digits of the integer part, 0 for a lone zero
  // A zero must stand alone before the point or exponent, so 01 fails at the 1. int_digits stays 0
  // here, which the magnitude test near the end relies on.
  if (lead == '0') {
    if (pos_ < size_ && is_digit(text_[pos_])) return fail_peek("invalid number");
  } else if (is_digit(lead)) {
    significand = static_cast<std::uint64_t>(lead - '0');
    int_digits = 1;
    while (pos_ < size_ && is_digit(text_[pos_])) {
      const auto digit = static_cast<std::uint64_t>(text_[pos_] - '0');
      if (int_digits < 19) {
        significand = significand * 10 + digit;  // nineteen digits always fit 64 bits
      } else if (!overflow) {
        // Tests before multiplying, so nothing wraps. With 1844674407370955161 so far, a next
        // digit 5 gives exactly the largest 64-bit value, while 6 sets overflow.
        if (significand > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
          overflow = true;
        } else {
          significand = significand * 10 + digit;
        }
      }
      // Counting goes on after an overflow, because the magnitude of the number is taken from this
      // count.
      ++int_digits;
      ++pos_;
    }
  } else {
    return fail_consumed("invalid number");
  }
  bool integral = true;
  std::int64_t fraction_zeros = 0;  // zeros right after the point, for a zero integer part
  bool fraction_nonzero = false;
  if (pos_ < size_ && text_[pos_] == '.') {
    integral = false;
    ++pos_;
    const std::size_t digits = pos_;
    while (pos_ < size_ && is_digit(text_[pos_])) {
      if (text_[pos_] != '0') fraction_nonzero = true;
      if (!fraction_nonzero) ++fraction_zeros;
      ++pos_;
    }
    if (pos_ == digits) return pos_ == size_ ? eof_value() : fail_peek("invalid number");
  }
  std::int64_t exponent = 0;
  if (pos_ < size_ && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
    integral = false;
    ++pos_;
    bool exponent_negative = false;
    if (pos_ < size_ && (text_[pos_] == '+' || text_[pos_] == '-')) exponent_negative = text_[pos_++] == '-';
    if (pos_ == size_) return eof_value_consumed();
    if (!is_digit(text_[pos_++])) return fail_consumed("invalid number");
    exponent = text_[pos_ - 1] - '0';
    while (pos_ < size_ && is_digit(text_[pos_])) {
      // The value stops growing once it reaches a thousand million, so it stays below ten thousand
      // million and cannot overflow, while the remaining digits are still consumed.
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (text_[pos_] - '0');
      ++pos_;
    }
    if (exponent_negative) exponent = -exponent;
  }
  if (out == nullptr) return true;

  if (integral && !overflow) {
    if (!negative || significand == 0) {
      out->kind = Number::Kind::unsigned_integer;
      out->u = significand;
      return true;
    }
    // The limit is 2^63, one more than the largest positive value, so that the smallest int64 is
    // still exact. Negating in unsigned arithmetic avoids signed overflow for it; larger
    // magnitudes go on to the double.
    if (significand <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1) {
      out->kind = Number::Kind::negative_integer;
      out->i = static_cast<std::int64_t>(0 - significand);
      return true;
    }
  }
  out->kind = Number::Kind::floating;
  // Converts from the original characters, not from significand, which lacks the fraction and is
  // incomplete after an overflow.
  const auto [end, ec] = std::from_chars(text_ + start, text_ + pos_, out->f);
  if (ec == std::errc::result_out_of_range || end != text_ + pos_) {
    // The decimal magnitude tells a value too large from one too small to hold.
    const std::int64_t magnitude = int_digits > 0 ? int_digits - 1 + exponent : exponent - fraction_zeros - 1;
    // 1e400 has magnitude 1 - 1 + 400 = 400 and fails, while 0.001e-400 has -400 - 2 - 1 = -403
    // and becomes zero with its sign kept.
    if (magnitude > 0) return fail_consumed("number out of range");
    out->f = negative ? -0.0 : 0.0;
  } else if (std::isinf(out->f)) {
    return fail_consumed("number out of range");
  }
  return true;
}

bool Reader::read_number(Number& out) { return scan_number(&out); }

// Checks and passes one value without building it, as read_object_form needs for unknown keys.
// Open brackets are kept in frames, so nesting takes a byte per level instead of a recursive call.
bool Reader::skip_value() {
  std::string frames;
  for (;;) {
    // A value is expected here.
    int c = peek();
    switch (c) {
      case -1: return eof_value();
      case 'n': if (!read_word("null")) return false; break;
      case 't': if (!read_word("true")) return false; break;
      case 'f': if (!read_word("false")) return false; break;
      case '"': if (!skip_string()) return false; break;
      case '[':
        bump();
        frames += '[';
        // continue returns to the outer loop for the first element; an empty list breaks out
        // instead, and the loop below closes it.
        if (peek() != ']') continue;
        break;
      case '{':
        bump();
        frames += '{';
        c = peek();
        if (c == '}') break;
        if (c == -1) return fail_peek("EOF while parsing an object");
        if (c != '"') return fail_peek("key must be a string");
        if (!skip_string() || !colon()) return false;
        continue;
      default:
        if (c == '-' || is_digit(static_cast<char>(c))) {
          if (!scan_number(nullptr)) return false;
          break;
        }
        return fail_peek("expected value");
    }
    // After a value, or at the closing bracket of an empty container.
    for (;;) {
      // An empty stack means the value asked for is complete. In {"a":[1]} the 1 is followed by a
      // bracket that pops the list, then a brace that pops the object, and the call ends here.
      if (frames.empty()) return true;
      const char frame = frames.back();
      c = peek();
      if ((frame == '[' && c == ']') || (frame == '{' && c == '}')) {
        bump();
        frames.pop_back();
        continue;
      }
      if (c == ',') {
        bump();
        c = peek();
        if (c == ']' || c == '}') return fail_peek("trailing comma");
        // The next key and its colon are taken here, so the outer loop can start at a value for
        // lists and objects alike.
        if (frame == '{') {
          if (c == -1) return fail_peek("EOF while parsing an object");
          if (c != '"') return fail_peek("key must be a string");
          if (!skip_string() || !colon()) return false;
        }
        break;
      }
      if (c == -1) return fail_peek(frame == '[' ? "EOF while parsing a list" : "EOF while parsing an object");
      return fail_peek(frame == '[' ? "expected `,` or `]`" : "expected `,` or `}`");
    }
  }
}

// Recurses once per nested container, with enter limiting the depth. out has meaning only when the
// call returns true: the words null, true and false are assigned before they are fully checked.
bool Reader::read_any(JsonValue& out) {
  const int c = peek();
  switch (c) {
    case -1: return eof_value();
    case 'n': out = nullptr; return read_word("null");
    case 't': out = true; return read_word("true");
    case 'f': out = false; return read_word("false");
    case '"': {
      std::string_view s;
      if (!read_string(s)) return false;
      out = std::string(s);
      return true;
    }
    case '[': {
      if (!enter()) return false;
      JsonValue::Array items;
      bool first = true;
      for (;;) {
        const int more = next_element(first);
        if (more < 0) return false;
        if (more == 0) break;
        if (!read_any(items.emplace_back())) return false;
      }
      // Reached on success only. A failure does not give the level back, since the reader reports
      // its first failure and is not used for further values.
      leave();
      out = std::move(items);
      return end_array();
    }
    case '{': {
      if (!enter()) return false;
      JsonValue::Object members;
      bool first = true;
      std::string_view key;
      for (;;) {
        const int more = next_key(first, key);
        if (more < 0) return false;
        if (more == 0) break;
        auto& member = members.emplace_back();
        member.key = key;
        if (!colon() || !read_any(member.value)) return false;
      }
      leave();
      merge_repeated_keys(members);
      out = std::move(members);
      return end_object();
    }
    default:
      if (c == '-' || is_digit(static_cast<char>(c))) {
        Number n;
        if (!read_number(n)) return false;
        switch (n.kind) {
          case Number::Kind::unsigned_integer: out = n.u; break;
          case Number::Kind::negative_integer: out = n.i; break;
          case Number::Kind::floating: out = n.f; break;
        }
        return true;
      }
      return fail_peek("expected value");
  }
}

// Reads the value found in order to describe it, so a malformed value is reported as the syntax
// error it is rather than as a wrong type.
bool Reader::invalid_type(std::string_view expected) {
  std::string found;
  switch (peek()) {
    case 'n':
      if (!read_word("null")) return false;
      found = "null";
      break;
    case 't':
      if (!read_word("true")) return false;
      found = text::found_bool(true);
      break;
    case 'f':
      if (!read_word("false")) return false;
      found = text::found_bool(false);
      break;
    case '"': {
      std::string_view s;
      if (!read_string(s)) return false;
      found = text::found_string(s);
      break;
    }
    // Lists and objects are named by kind alone and their contents stay unread.
    case '[': found = "sequence"; break;
    case '{': found = "map"; break;
    case -1: return eof_value();
    default: {
      const int c = peek();
      if (c != '-' && !is_digit(static_cast<char>(c))) return fail_peek("expected value");
      Number n;
      if (!read_number(n)) return false;
      found = n.found();
    }
  }
  return fail_consumed(text::invalid_type(found, expected));
}

// The level is taken before the test, so a starting depth_left_ of 3 allows two open containers
// and refuses the third, before its bracket is consumed.
bool Reader::enter() {
  if (--depth_left_ == 0) return fail_peek("recursion limit exceeded");
  bump();
  return true;
}

// Returns 1 with the key read, 0 when the closing brace is next, or -1 once a failure is recorded.
// The brace is left for end_object. The caller starts first as true and passes the same variable
// on every call.
int Reader::next_key(bool& first, std::string_view& key) {
  int c = peek();
  if (c == '}') return 0;
  if (c == ',' && !first) {
    bump();
    c = peek();
  } else if (c == -1) {
    fail_peek("EOF while parsing an object");
    return -1;
  } else if (first) {
    first = false;
  } else {
    fail_peek("expected `,` or `}`");
    return -1;
  }
  if (c == '"') return read_string(key) ? 1 : -1;
  // An empty object has already returned 0, so a brace here can only follow a comma.
  if (c == '}') {
    fail_peek("trailing comma");
  } else if (c == -1) {
    eof_value();
  } else {
    fail_peek("key must be a string");
  }
  return -1;
}

bool Reader::colon() {
  const int c = peek();
  if (c == ':') {
    bump();
    return true;
  }
  return fail_peek(c == -1 ? "EOF while parsing an object" : "expected `:`");
}

bool Reader::end_object() {
  const int c = peek();
  if (c == '}') {
    bump();
    return true;
  }
  if (c == ',') return fail_peek("trailing comma");
  return fail_peek(c == -1 ? "EOF while parsing an object" : "trailing characters");
}

// Has the same three results as next_key, but consumes at most the separating comma: the element
// itself is left to the caller, and the closing bracket to end_array.
int Reader::next_element(bool& first) {
  int c = peek();
  if (c == ']') return 0;
  if (c == ',' && !first) {
    bump();
    c = peek();
    if (c == ']') {
      fail_peek("trailing comma");
      return -1;
    }
    if (c == -1) {
      eof_value();
      return -1;
    }
    return 1;
  }
  if (c == -1) {
    fail_peek("EOF while parsing a list");
    return -1;
  }
  // Any byte other than a closing bracket is let through as the first element, even a comma; the
  // value reader that runs next then rejects it.
  if (first) {
    first = false;
    return 1;
  }
  fail_peek("expected `,` or `]`");
  return -1;
}

// The array form of a record stops after its last field without looking for the bracket, so
// surplus elements are noticed here. With two fields, [1,2,3] gives "trailing characters" and
// [1,2,] gives "trailing comma".
bool Reader::end_array() {
  int c = peek();
  if (c == ']') {
    bump();
    return true;
  }
  if (c == ',') {
    bump();
    c = peek();
    return fail_peek(c == ']' ? "trailing comma" : "trailing characters");
  }
  return fail_peek(c == -1 ? "EOF while parsing a list" : "trailing characters");
}

// Called after the outermost value, as from_json does; without it a text such as 1 2 would be
// accepted as 1.
bool Reader::end_text() { return peek() == -1 || fail_peek("trailing characters"); }

}  // namespace app::records::json
