#pragma once
// Opening an address or a downloaded file with the user's opener: the
// desktop's xdg-open, or the program MORVANE_OPENER names (./run names a
// browser that works as root; tests name one that notes what it was given).
// An opener that fails (its exit status, or no opener at all) is the open's
// failure, so the page can say so. A client installed by its Debian package
// installs a downloaded package instead of opening it (the upgrade).
#include <expected>
#include <string>

#include "shell/common/command_table.h"
#include "shell/common/open_target.h"

namespace app::shell::desktop::open {

void register_commands(CommandTable& table);

// Hands a checked target to the opener and waits for its verdict, a few
// seconds at most, or installs the package it names, which waits on the
// user's answer to the authorisation prompt: call it from the blocking pool.
std::expected<void, std::string> hand_to_desktop(const OpenTarget& target);

}  // namespace app::shell::desktop::open
