#pragma once
// The page's dialogs: save, message and confirm, shown over the window "main"
// without blocking the event loop; each answers when it closes.
// MORVANE_TEST_DIALOG_ANSWER ("accept" or "reject") makes every dialog answer
// itself shortly after it shows, for tests that drive the page unattended.
#include "shell/common/command_table.h"
#include "shell/qt/window_commands.h"

namespace app::shell::desktop::dialog {

void register_commands(CommandTable& table, const WindowCommandContext& context);

}  // namespace app::shell::desktop::dialog
