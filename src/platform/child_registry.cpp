#include "platform/child_registry.h"

#include <map>
#include <mutex>

#include "runtime/process_wide.h"

namespace app::platform::child_registry {
namespace {

struct Registry {
  // A plain mutex: every critical section is a few map operations, and the
  // exit path must not fail to see a child because a lock timed out.
  std::mutex mutex;
  std::map<const Child*, std::weak_ptr<Child>> children;
};

// Never destroyed: a pool thread may still reap a child after main has returned.
constinit runtime::ProcessWide<Registry> live{"the registry of live children", runtime::make_default<Registry>};

Registry& registry() { return live.get(); }

}  // namespace

void add(const std::shared_ptr<Child>& child) {
  auto& r = registry();
  const std::lock_guard lock(r.mutex);
  r.children[child.get()] = child;
}

void remove(const Child* child) {
  auto& r = registry();
  const std::lock_guard lock(r.mutex);
  r.children.erase(child);
}

std::vector<std::shared_ptr<Child>> snapshot() {
  auto& r = registry();
  const std::lock_guard lock(r.mutex);
  std::vector<std::shared_ptr<Child>> alive;
  for (const auto& [key, weak] : r.children) {
    if (auto child = weak.lock()) alive.push_back(std::move(child));
  }
  return alive;
}

}  // namespace app::platform::child_registry
