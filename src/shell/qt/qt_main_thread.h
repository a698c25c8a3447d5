#pragma once
// The main-thread port over the Qt event loop: a post queues the action as an
// event of the application object and returns at once.
#include <atomic>

#include "runtime/main_thread.h"

namespace app::shell {

class QtMainThread : public runtime::MainThread {
 public:
  std::expected<void, std::string> post(runtime::MainAction action) override;
  // After close, posts fail: the loop is ending and would never run them.
  void close() { closed_ = true; }

 private:
  std::atomic<bool> closed_ = false;
};

}  // namespace app::shell
