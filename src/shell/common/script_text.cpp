/*
 * Builds the script statements that deliver events to the page. Event name and payload each go
 * through script_string_literal, which works byte by byte and copies other UTF-8 bytes unchanged.
 */
#include "shell/common/script_text.h"

#include <array>
#include <cstdio>

namespace app::shell {
namespace {
void append_unicode_escape(std::string& out, unsigned code) {
  std::array<char, 7> buffer{};
  std::snprintf(buffer.data(), buffer.size(), "\\u%04x", code);
  out += buffer.data();
}
}  // namespace

std::string script_string_literal(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '"') {
      out += "\\\"";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x20 || c == 0x7f || c == '<') {
      append_unicode_escape(out, c);
    } else if (c == 0xe2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(text[i + 2]) == 0xa8 || static_cast<unsigned char>(text[i + 2]) == 0xa9)) {
      // U+2028 and U+2029 are the bytes e2 80 a8 and e2 80 a9. One escape replaces all three
      // bytes, so two more are skipped besides the loop's own step.
      append_unicode_escape(out, static_cast<unsigned char>(text[i + 2]) == 0xa8 ? 0x2028u : 0x2029u);
      i += 2;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  out.push_back('"');
  return out;
}

std::string event_delivery_script(std::string_view event, std::string_view payload) {
  return "window.__MORVANE_DELIVER__(" + script_string_literal(event) + "," + script_string_literal(payload) + ");";
}

std::string event_delivery_script_without_payload(std::string_view event) {
  // Written without quotes, so the page can tell a missing payload from the text "null".
  return "window.__MORVANE_DELIVER__(" + script_string_literal(event) + ",null);";
}

}  // namespace app::shell
