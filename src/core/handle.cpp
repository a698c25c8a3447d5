/*
 * Keeps one application handle for the whole process behind static functions, so that code without
 * a reference to the shell can still reach it.
 */
#include "core/handle.h"

#include "runtime/process_wide.h"

namespace app::core {
namespace {
constinit runtime::ProcessWide<const Handle> stored{"the application handle"};
}  // namespace

const Handle& Handle::global() { return stored.get(); }

std::expected<void, std::string> Handle::store(std::shared_ptr<AppHandle> app_handle) {
  // A null pointer is refused before install, so a stored handle has an app_handle.
  if (!app_handle) return std::unexpected(std::string("no application handle to store"));
  if (!stored.install(std::make_shared<const Handle>(Handle{std::move(app_handle)})))
    return std::unexpected(std::string("the application handle is already stored"));
  return {};
}

bool Handle::is_stored() { return stored.installed(); }

}  // namespace app::core
