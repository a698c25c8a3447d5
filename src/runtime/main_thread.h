#pragma once
// The port to the main thread: any thread may post an action to it and never
// waits for it to run. The shell installs the real one; tests install a queue.
#include <expected>
#include <functional>
#include <memory>
#include <string>

namespace app::runtime {

using MainAction = std::function<void()>;

class MainThread {
 public:
  virtual ~MainThread() = default;
  // Queues action for the main thread's event loop. Fails when the loop cannot take it.
  virtual std::expected<void, std::string> post(MainAction action) = 0;
};

// Installs the process's main-thread port (replacing any earlier one).
void install_main_thread(std::shared_ptr<MainThread> main_thread);

// Posts through the installed port; fails with a text when none is installed.
std::expected<void, std::string> post_to_main(MainAction action);

}  // namespace app::runtime
