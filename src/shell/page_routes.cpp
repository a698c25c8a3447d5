/*
 * Builds the table of commands for app facts, files and HTTP, none of which is given a window, and
 * returns it read-only for sharing.
 */
#include "shell/page_routes.h"

#include "runtime/pools.h"
#include "shell/services/app_facts.h"
#include "shell/services/fs.h"
#include "shell/services/http.h"

namespace app::shell {

std::shared_ptr<const CommandTable> build_page_commands(const PageFolders& folders) {
  auto table = std::make_shared<CommandTable>();

  // App and OS facts, the desktop folder, files and HTTP.
  services::add_app_facts_commands(*table, services::current_app_facts());
  auto scope = std::make_shared<const services::FsScope>(std::vector<services::ScopeRoot>{
      {folders.app_data_base, true}, {folders.app_cache_base, true}, {folders.resource_dir, false}});
  // The file commands receive this callback to run work on the blocking pool instead of the main
  // thread, where the page's commands arrive.
  services::add_fs_commands(*table, std::move(scope), [](std::function<void()> work) { runtime::spawn_blocking(std::move(work)); });
  services::add_http_commands(*table, std::make_shared<services::HttpService>());

  return table;
}

}  // namespace app::shell
