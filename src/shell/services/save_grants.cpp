#include "shell/services/save_grants.h"

#include <algorithm>

#include "runtime/timed_lock.h"
#include "shell/services/fs_scope.h"

namespace app::shell::services {

std::expected<void, std::string> SaveGrants::grant(const std::filesystem::path& chosen) {
  if (!chosen.is_absolute()) return std::unexpected("the chosen path is not absolute: " + chosen.string());
  auto resolved = resolve_links(chosen.lexically_normal());
  if (!resolved) return std::unexpected(resolved.error());
  auto guard = runtime::lock_within(mutex_, "the save grants");
  if (!guard) return std::unexpected(guard.error());
  granted_.push_back(std::move(*resolved));
  return {};
}

bool SaveGrants::take(const std::filesystem::path& resolved) {
  auto guard = runtime::lock_within(mutex_, "the save grants");
  if (!guard) return false;
  const auto found = std::ranges::find(granted_, resolved);
  if (found == granted_.end()) return false;
  granted_.erase(found);
  return true;
}

void SaveGrants::clear() {
  auto guard = runtime::lock_within(mutex_, "the save grants");
  if (guard) granted_.clear();
}

}  // namespace app::shell::services
