#pragma once
// The commands of the page's services that need no window: app and OS facts,
// files and HTTP, by exact name. The window's own services and the plugins
// join the table once the window exists (qt/window_commands.h); the bridge's
// two commands are routed before it (see PageChannel).
#include <filesystem>
#include <memory>

#include "shell/common/command_table.h"
#include "shell/services/fs_scope.h"
#include "shell/services/save_grants.h"

namespace app::shell::services {

// The folders the page's services are confined to.
struct PageFolders {
  std::filesystem::path app_data_base;   // the application's per-user data folder
  std::filesystem::path app_cache_base;  // the application's per-user cache folder
  std::filesystem::path resource_dir;    // the program's own folder: readable, never writable
};

// Where the page's files may be: its data and cache folders, and the
// program's folder to read, and the files the page's save dialogs made
// writable once (grants: none, only the folders). The file commands and the
// native methods that take a path from the page share it.
std::shared_ptr<const FsScope> page_file_scope(const PageFolders& folders,
                                               std::shared_ptr<SaveGrants> grants = nullptr);

std::shared_ptr<const CommandTable> build_service_commands(std::shared_ptr<const FsScope> scope);

}  // namespace app::shell::services
