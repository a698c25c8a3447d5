#pragma once
// The page's command routing table: every service and plugin command the
// page may invoke, by exact name. The bridge's own two commands are routed
// before it (see PageChannel).
#include <filesystem>
#include <memory>

#include "shell/common/page_service.h"

namespace app::shell {

// The folders the page's services are confined to.
struct PageFolders {
  std::filesystem::path app_data_base;   // the application's per-user data folder
  std::filesystem::path app_cache_base;  // the application's per-user cache folder
  std::filesystem::path resource_dir;    // the program's own folder: readable, never writable
};

std::shared_ptr<const CommandTable> build_page_commands(const PageFolders& folders);

}  // namespace app::shell
