#include "core/handle.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace app::core {
namespace {
// Set once; read without a lock afterwards.
std::atomic<const Handle*> stored{nullptr};
std::mutex store_mutex;
}  // namespace

const Handle& Handle::global() {
  const Handle* handle = stored.load();
  if (handle == nullptr) {
    std::fputs("internal error: the application handle was read before it was stored\n", stderr);
    std::abort();
  }
  return *handle;
}

std::expected<void, std::string> Handle::store(std::shared_ptr<AppHandle> app_handle) {
  if (!app_handle) return std::unexpected(std::string("no application handle to store"));
  std::lock_guard lock(store_mutex);
  if (stored.load() != nullptr) return std::unexpected(std::string("the application handle is already stored"));
  stored.store(new Handle{std::move(app_handle)});  // lives for the whole process
  return {};
}

bool Handle::is_stored() { return stored.load() != nullptr; }

}  // namespace app::core
