/*
 * Rewrites menu titles character by character, and accelerators by their leading key name only.
 */
#include "shell/common/menu_text.h"

#include <array>

namespace app::shell {

std::string menu_text(std::string_view title) {
  std::string text;
  text.reserve(title.size());
  for (const char c : title) {
    if (c == '&') {
      text += "&&";
    } else if (c == '\t') {
      text += "    ";
    } else {
      text += c;
    }
  }
  return text;
}

std::string key_sequence_text(std::string_view accelerator) {
  // Off macOS the command key is the control key.
  for (const std::string_view either : std::array<std::string_view, 3>{"CommandOrControl", "CmdOrControl", "CmdOrCtrl"}) {
    // "CmdOrCtrl+Q" leaves "+Q" and gives "Ctrl+Q". The match is case-sensitive and at the start,
    // so "Shift+CmdOrCtrl+Q" stays as it is.
    if (accelerator.starts_with(either)) return "Ctrl" + std::string(accelerator.substr(either.size()));
  }
  return std::string(accelerator);
}

}  // namespace app::shell
