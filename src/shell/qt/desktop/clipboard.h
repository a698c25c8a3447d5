#pragma once
// The page's clipboard: plain text only.
#include "shell/common/command_table.h"

namespace app::shell::desktop::clipboard {

void register_commands(CommandTable& table);

}  // namespace app::shell::desktop::clipboard
