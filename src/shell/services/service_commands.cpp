/*
 * Decides which folders the page's files may lie in, and builds the table of commands that need no
 * window on top of that scope.
 */
#include "shell/services/service_commands.h"

#include "runtime/pools.h"
#include "shell/services/app_facts.h"
#include "shell/services/fs.h"
#include "shell/services/http.h"

namespace app::shell::services {

std::shared_ptr<const FsScope> page_file_scope(const PageFolders& folders, std::shared_ptr<SaveGrants> grants) {
  return std::make_shared<const FsScope>(
      std::vector<ScopeRoot>{
          {folders.app_data_base, true}, {folders.app_cache_base, true}, {folders.resource_dir, false}},
      std::move(grants));
}

std::shared_ptr<const CommandTable> build_service_commands(std::shared_ptr<const FsScope> scope) {
  auto table = std::make_shared<CommandTable>();

  // App and OS facts, the desktop folder, files and HTTP.
  add_app_facts_commands(*table, current_app_facts());
  // The file commands do not choose a thread themselves: work they hand to this callback goes to
  // runtime::spawn_blocking, away from the caller.
  add_fs_commands(*table, std::move(scope),
                  [](std::function<void()> work) { runtime::spawn_blocking(std::move(work)); });
  add_http_commands(*table, std::make_shared<HttpService>());

  // Adding ends here, since callers get a pointer to a const table.
  return table;
}

}  // namespace app::shell::services
