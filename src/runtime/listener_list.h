#pragma once
// An ordered list of shared listeners behind its own timed lock. Notifying
// copies the list under the lock and calls the copy after releasing it, so a
// listener may add listeners (first called by the next notification) or call
// into the bridge.
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/task_guard.h"
#include "runtime/timed_lock.h"

namespace app::runtime {

template <class... Args>
class ListenerList {
 public:
  using Listener = std::function<void(const Args&...)>;

  explicit ListenerList(std::string_view what) : what_(what) {}

  // Appends the listener; the same callable added twice is called twice.
  std::expected<void, std::string> add(Listener listener) {
    auto shared = std::make_shared<const Listener>(std::move(listener));
    auto lock = lock_within(mutex_, what_);
    if (!lock) return std::unexpected(std::move(lock.error()));
    listeners_.push_back(std::move(shared));
    return {};
  }

  // Calls every listener in the order of addition, on the calling thread. A
  // listener that throws is reported and the next one still runs.
  std::expected<void, std::string> notify(const Args&... args) {
    std::vector<std::shared_ptr<const Listener>> copy;
    {
      auto lock = lock_within(mutex_, what_);
      if (!lock) return std::unexpected(std::move(lock.error()));
      copy = listeners_;
    }
    for (const auto& listener : copy) run_guarded([&] { (*listener)(args...); });
    return {};
  }

 private:
  std::string what_;
  std::timed_mutex mutex_;
  std::vector<std::shared_ptr<const Listener>> listeners_;
};

}  // namespace app::runtime
