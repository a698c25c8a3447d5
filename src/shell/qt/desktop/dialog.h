#pragma once
// The page's dialogs: save, message and confirm, shown over the window "main"
// without blocking the event loop; each answers when it closes. A dialog
// still open when its page is replaced stays open, but its answer and the
// save dialog's grant belong to the page that asked: they go nowhere.
#include "shell/common/command_table.h"
#include "shell/qt/window_commands.h"

namespace app::shell::desktop::dialog {

void register_commands(CommandTable& table, const WindowCommandContext& context);

}  // namespace app::shell::desktop::dialog
