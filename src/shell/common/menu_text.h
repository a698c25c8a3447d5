#pragma once
// Menu titles and accelerators as the toolkit's menus read them.
#include <string>
#include <string_view>

namespace app::shell {

// A title that shows exactly as written: "&" would mark the next letter as the
// item's keyboard mnemonic and a tab would push the rest into the shortcut
// column, so "&" is doubled and a tab becomes four blanks. "_" needs nothing.
std::string menu_text(std::string_view title);

// "CmdOrControl+Q" (or "CommandOrControl", "CmdOrCtrl") as the portable key
// sequence text "Ctrl+Q"; other texts pass unchanged.
std::string key_sequence_text(std::string_view accelerator);

}  // namespace app::shell
