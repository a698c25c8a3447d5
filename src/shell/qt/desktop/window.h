#pragma once
// The page's own window: unminimise, show, focus; and its focus and blur
// reaching the page as "window://focus" and "window://blur".
#include "shell/common/command_table.h"
#include "shell/qt/window_commands.h"

namespace app::shell::desktop::window {

void register_commands(CommandTable& table, const WindowCommandContext& context);

}  // namespace app::shell::desktop::window
