/*
 * Makes outside text fit for a line of the client's own, by shortening it or by enclosing its
 * writing direction. Both functions advance by utf8::next, so they handle whole sequences and
 * never part of one.
 */
#include "text/display.h"

#include "text/utf8.h"

namespace app::text {
namespace {

constexpr std::string_view ellipsis = "\u2026";
constexpr std::string_view first_strong_isolate = "\u2068";
constexpr std::string_view pop_directional_isolate = "\u2069";

bool opens_isolate(char32_t c) { return c >= 0x2066 && c <= 0x2068; }  // LRI, RLI, FSI

}  // namespace

std::string elided(std::string_view text, std::size_t max_code_points) {
  if (max_code_points == 0) return {};
  // Where the text is cut when it is too long: after max_code_points - 1 code points.
  std::size_t cut = 0;
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); ++count) {
    // The cut is noted one code point early to leave room for the ellipsis. With a limit of 3,
    // "abcd" is cut after "ab" and gives "ab…", while "abc" ends before the limit check and is
    // returned whole.
    if (count == max_code_points - 1) cut = at;
    if (count == max_code_points) return std::string(text.substr(0, cut)) + std::string(ellipsis);
    at += utf8::next(text, at).length;
  }
  return std::string(text);
}

std::string isolated(std::string_view text) {
  std::string out(first_strong_isolate);
  out.reserve(text.size() + 2 * pop_directional_isolate.size());
  std::size_t open = 0;
  for (std::size_t at = 0; at < text.size();) {
    const auto sequence = utf8::next(text, at);
    const auto bytes = text.substr(at, sequence.length);
    at += sequence.length;
    if (sequence.valid) {
      const char32_t c = utf8::code_point(bytes, 0, bytes.size());
      if (opens_isolate(c)) {
        ++open;
      } else if (c == 0x2069) {
        if (open == 0) continue;  // it would pop ours
        --open;
      }
    }
    out += bytes;
  }
  // Openers left without a pop are closed first, so the last pop matches the isolate opened at the
  // start.
  for (; open > 0; --open) out += pop_directional_isolate;
  out += pop_directional_isolate;
  return out;
}

}  // namespace app::text
