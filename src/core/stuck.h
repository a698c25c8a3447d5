#pragma once
// The watchdog of the main thread: once armed (the main window went to the
// tray) it posts an action to the main thread every second. When a post is
// refused, or the posted actions have stopped running for as many periods as
// the counter says, the process leaves through the exit action.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "runtime/asio.h"
#include "runtime/main_thread.h"

namespace app::core {

class StuckWatchdog : public std::enable_shared_from_this<StuckWatchdog> {
 public:
  struct Options {
    std::function<std::expected<void, std::string>(runtime::MainAction)> post;
    // Ends the process; the watchdog calls it at most once.
    std::function<void()> exit;
    std::chrono::milliseconds period{1000};
  };
  static constexpr std::uint16_t armed_counter = 5;

  explicit StuckWatchdog(Options options);
  static std::shared_ptr<StuckWatchdog> create(Options options);
  // Posts through the installed main-thread port and leaves through the
  // action given to set_stuck_exit_action.
  static StuckWatchdog& global();

  // Sets the counter and starts the watch task unless it already runs.
  void arm();
  bool running();

 private:
  static runtime::Task<void> watch_stuck(std::weak_ptr<StuckWatchdog> self, std::chrono::milliseconds period);
  enum class Verdict { go_on, stop, exited };
  Verdict check();
  void leave(const std::string& why);

  Options options_;
  std::timed_mutex counter_mutex_;
  std::uint16_t counter_ = 0;
  std::timed_mutex running_mutex_;
  bool running_ = false;
  // When the main thread last ran a posted action, and whether one is still waiting.
  std::atomic<std::chrono::steady_clock::rep> last_beat_{0};
  std::atomic<bool> waiting_ = false;
};

// The exit path the global watchdog leaves through (the shell's clean_and_exit).
void set_stuck_exit_action(std::function<void()> exit);

// Called by the run events each time the main window is hidden on close.
void arm_stuck_watchdog();

}  // namespace app::core
