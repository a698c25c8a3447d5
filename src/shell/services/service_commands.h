#pragma once
// The commands of the page's services that need no window: app and OS facts,
// files and HTTP, by exact name. The window's own services and the plugins
// join the table once the window exists (qt/window_commands.h); the bridge's
// two commands are routed before it (see PageChannel).
#include <filesystem>
#include <memory>

#include "shell/common/command_table.h"
#include "shell/services/save_grants.h"

namespace app::shell::services {

// The folders the page's services are confined to.
struct PageFolders {
  std::filesystem::path app_data_base;   // the application's per-user data folder
  std::filesystem::path app_cache_base;  // the application's per-user cache folder
  std::filesystem::path resource_dir;    // the program's own folder: readable, never writable
};

// grants: the files the page's save dialogs made writable (none: only the folders).
std::shared_ptr<const CommandTable> build_service_commands(const PageFolders& folders,
                                                           std::shared_ptr<SaveGrants> grants = nullptr);

}  // namespace app::shell::services
