#pragma once
// The commands that join the page's table once the window and the event
// channel exist: dialogs, clipboard, open and window, and the SQL and
// OAuth-redirect plugins. The services that need no window come first
// (services/service_commands.h).
#include <memory>

#include "shell/common/command_table.h"
#include "shell/common/page_generation.h"
#include "shell/services/save_grants.h"

namespace app::shell {

class MainWindow;
class PageEvents;

struct WindowCommandContext {
  std::shared_ptr<PageEvents> events;
  MainWindow* window = nullptr;                       // lives as long as the shell
  std::shared_ptr<services::SaveGrants> save_grants;  // granted by the save dialog's answers
  std::shared_ptr<PageGeneration> pages;              // the page in the window (none: always 0)
};

void register_window_commands(CommandTable& table, const WindowCommandContext& context);

}  // namespace app::shell
