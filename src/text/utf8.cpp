/*
 * Reads, checks, repairs and writes UTF-8. The decision about what is well-formed lies in next,
 * which lead_of supplies with the limits for the second byte; is_valid and repaired walk a text by
 * the lengths next returns. Since next returns a length of at least 1 even for broken input, these
 * loops always advance.
 */
#include "text/utf8.h"

#include <cstdint>
#include <cstring>

namespace app::text::utf8 {
namespace {

// Plain char may be signed, and a byte such as 0xC3 would then compare as negative.
std::uint8_t byte_at(std::string_view text, std::size_t at) { return static_cast<std::uint8_t>(text[at]); }

// The length a lead byte announces and the range its second byte must fall
// in; the narrowed ranges of E0, ED, F0 and F4 refuse overlong forms,
// surrogates and values past U+10FFFF. Length 0: no lead byte.
struct Lead {
  std::size_t length = 0;
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xBF;
};

Lead lead_of(std::uint8_t byte) {
  if (byte >= 0xC2 && byte <= 0xDF) return {2};
  if (byte == 0xE0) return {3, 0xA0, 0xBF};
  // ED has to be tested before the E1 to EF range, which contains it and would let surrogates
  // through.
  if (byte == 0xED) return {3, 0x80, 0x9F};
  if (byte >= 0xE1 && byte <= 0xEF) return {3};
  if (byte == 0xF0) return {4, 0x90, 0xBF};
  if (byte == 0xF4) return {4, 0x80, 0x8F};
  if (byte >= 0xF1 && byte <= 0xF3) return {4};
  // Continuation bytes, C0, C1 and F5 upwards end here, as they can start nothing.
  return {};
}

}  // namespace

Sequence next(std::string_view text, std::size_t at) {
  const std::uint8_t first = byte_at(text, at);
  if (first < 0x80) return {1, true};
  const Lead lead = lead_of(first);
  if (lead.length == 0) return {1, false};
  for (std::size_t i = 1; i < lead.length; ++i) {
    if (at + i >= text.size()) return {i, false};
    const std::uint8_t low = i == 1 ? lead.low : std::uint8_t{0x80};
    const std::uint8_t high = i == 1 ? lead.high : std::uint8_t{0xBF};
    const std::uint8_t byte = byte_at(text, at + i);
    // The byte that does not fit is left out of the length, so the next call starts at it. ED A0
    // 80 fails at A0 and is therefore reported as three broken sequences of one byte each.
    if (byte < low || byte > high) return {i, false};
  }
  return {lead.length, true};
}

char32_t code_point(std::string_view text, std::size_t at, std::size_t length) {
  const std::uint8_t first = byte_at(text, at);
  if (length == 1) return first;
  // The shifted mask keeps the lead byte's payload: 0x1F for length 2, 0x0F for 3 and 0x07 for 4.
  // C3 A9 gives 3, then 3 * 64 + 0x29 = 0xE9.
  char32_t value = first & (0x7FU >> length);
  for (std::size_t i = 1; i < length; ++i) value = (value << 6) | (byte_at(text, at + i) & 0x3FU);
  return value;
}

bool is_valid(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    // Eight ASCII bytes at a time: the common case of keys, values and paths.
    if (text.size() - at >= 8) {
      std::uint64_t chunk = 0;
      // Copying avoids a misaligned read; byte order does not matter, as the test looks at the top
      // bit of all eight bytes.
      std::memcpy(&chunk, text.data() + at, 8);
      if ((chunk & 0x8080808080808080ULL) == 0) {
        at += 8;
        continue;
      }
    }
    const Sequence sequence = next(text, at);
    if (!sequence.valid) return false;
    at += sequence.length;
  }
  return true;
}

std::string repaired(std::string_view text) {
  if (is_valid(text)) return std::string(text);
  std::string out;
  // Only a first guess: a replacement takes three bytes and may stand for a single one, so the
  // string can still grow.
  out.reserve(text.size() + 8);
  for (std::size_t at = 0; at < text.size();) {
    const Sequence sequence = next(text, at);
    if (sequence.valid)
      out.append(text.substr(at, sequence.length));
    else
      out.append(replacement_character);
    at += sequence.length;
  }
  return out;
}

void append(std::string& out, char32_t code_point) {
  const auto put = [&out](std::uint32_t byte) { out += static_cast<char>(byte); };
  const auto value = static_cast<std::uint32_t>(code_point);
  if (value < 0x80) {
    put(value);
  } else if (value < 0x800) {
    put(0xC0 | (value >> 6));
    put(0x80 | (value & 0x3F));
  } else if (value < 0x10000) {
    // U+20AC, for example, splits into 2, 2 and 0x2C and is written as E2 82 AC.
    put(0xE0 | (value >> 12));
    put(0x80 | ((value >> 6) & 0x3F));
    put(0x80 | (value & 0x3F));
  } else {
    put(0xF0 | (value >> 18));
    put(0x80 | ((value >> 12) & 0x3F));
    put(0x80 | ((value >> 6) & 0x3F));
    put(0x80 | (value & 0x3F));
  }
}

}  // namespace app::text::utf8
