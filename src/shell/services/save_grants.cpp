#include "shell/services/save_grants.h"

#include <algorithm>

#include "runtime/timed_lock.h"
#include "shell/services/fs_scope.h"

namespace app::shell::services {

std::expected<void, std::string> SaveGrants::grant(const std::filesystem::path& chosen, PageGeneration::Number page) {
  if (!chosen.is_absolute()) return std::unexpected("the chosen path is not absolute: " + chosen.string());
  auto resolved = resolve_links(chosen.lexically_normal());
  if (!resolved) return std::unexpected(resolved.error());
  auto guard = runtime::lock_within(mutex_, "the save grants");
  if (!guard) return std::unexpected(guard.error());
  // take honours only grants of the page in the window; refusing here tells the dialog so.
  if (!pages_->is_current(page)) return std::unexpected(std::string("the page that asked is gone"));
  granted_.push_back({std::move(*resolved), page});
  return {};
}

bool SaveGrants::take(const std::filesystem::path& resolved) {
  auto guard = runtime::lock_within(mutex_, "the save grants");
  if (!guard) return false;
  const auto page = pages_->current();
  // Grants of earlier pages can no longer be used: let them go.
  std::erase_if(granted_, [page](const Grant& grant) { return grant.page != page; });
  const auto found = std::ranges::find(granted_, resolved, &Grant::file);
  if (found == granted_.end()) return false;
  granted_.erase(found);
  return true;
}

}  // namespace app::shell::services
