#pragma once
// Opening an address or a downloaded file with the desktop's default handler.
// MORVANE_TEST_OPENER names a program run instead (with the target as its one
// argument), so tests can see what would open without opening anything.
#include "shell/common/command_table.h"

namespace app::shell::desktop::open {

void register_commands(CommandTable& table);

}  // namespace app::shell::desktop::open
