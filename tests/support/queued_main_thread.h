#pragma once
// A main-thread port for tests: posts queue up and run only when the test says
// so; it can be told to refuse posts.
#include <deque>
#include <mutex>

#include "runtime/main_thread.h"
#include "runtime/task_guard.h"

namespace app::support {

class QueuedMainThread : public runtime::MainThread {
 public:
  std::expected<void, std::string> post(runtime::MainAction action) override {
    std::lock_guard lock(mutex_);
    if (refuse_) return std::unexpected(std::string("main loop closed"));
    queue_.push_back(std::move(action));
    return {};
  }

  // Runs what is queued now (actions posted meanwhile wait for the next call); returns how many ran.
  std::size_t run_pending() {
    std::deque<runtime::MainAction> batch;
    {
      std::lock_guard lock(mutex_);
      batch.swap(queue_);
    }
    for (auto& action : batch) runtime::run_guarded(action);
    return batch.size();
  }

  std::size_t pending() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
  }

  void refuse_posts(bool refuse) {
    std::lock_guard lock(mutex_);
    refuse_ = refuse;
  }

 private:
  mutable std::mutex mutex_;
  std::deque<runtime::MainAction> queue_;
  bool refuse_ = false;
};

}  // namespace app::support
