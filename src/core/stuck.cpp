/*
 * Checks that the main thread still runs what is posted to it and ends the process when it does
 * not. arm() refills the counter and starts one coroutine, which calls check() at every tick.
 * check() posts a heartbeat that stamps last_beat_ and clears waiting_, and later ticks judge the
 * silence by these two. They are atomics because the heartbeat writes them without a lock, while
 * the counter and the running flag each have their own timed mutex.
 */
#include "core/stuck.h"

#include <cstdlib>

#include "runtime/logger.h"
#include "runtime/pools.h"
#include "runtime/second_grid.h"
#include "runtime/process_wide.h"
#include "runtime/timed_lock.h"
#include "utils/logging.h"

namespace app::core {
namespace {

spdlog::logger& log() { return runtime::logger_of<"app::core::stuck">(); }

using Clock = std::chrono::steady_clock;

std::mutex exit_mutex;
std::function<void()> exit_action;

void run_exit_action() {
  // Copied under the lock but called after its release, so an exit path that takes a long time or
  // sets the action again does not block on exit_mutex.
  std::function<void()> exit;
  {
    const std::lock_guard lock(exit_mutex);
    exit = exit_action;
  }
  if (exit) return exit();
  // Without an exit path the process still must not hang on in the tray.
  log().error("no exit path is installed; ending the process");
  // _Exit runs no atexit handlers or static destructors, so the log has to be flushed by hand
  // first.
  utils::logging::flush();
  std::_Exit(0);
}

std::shared_ptr<StuckWatchdog> make_global_watchdog() {
  return StuckWatchdog::create({.post = runtime::post_to_main, .exit = run_exit_action});
}

constinit runtime::ProcessWide<StuckWatchdog> global_watchdog{"the stuck watchdog", make_global_watchdog};

}  // namespace

StuckWatchdog::StuckWatchdog(Options options) : options_(std::move(options)) {}

std::shared_ptr<StuckWatchdog> StuckWatchdog::create(Options options) {
  // Ownership by a shared_ptr is required: arm() and check() use weak_from_this().
  return std::make_shared<StuckWatchdog>(std::move(options));
}

StuckWatchdog& StuckWatchdog::global() { return global_watchdog.get(); }

void set_stuck_exit_action(std::function<void()> exit) {
  const std::lock_guard lock(exit_mutex);
  exit_action = std::move(exit);
}

void arm_stuck_watchdog() { StuckWatchdog::global().arm(); }

void StuckWatchdog::arm() {
  {
    auto guard = runtime::lock_within(counter_mutex_, "the stuck watchdog's counter");
    if (!guard) {
      log().error("{}", guard.error());
      return;
    }
    // Nothing counts this down. check() multiplies it by the period, so 5 with 1000 ms allows less
    // than 5000 ms of silence.
    counter_ = armed_counter;
    // Arming runs on the main thread, so it is alive now.
    last_beat_ = Clock::now().time_since_epoch().count();
  }
  auto guard = runtime::lock_within(running_mutex_, "the stuck watchdog's task flag");
  if (!guard) {
    log().error("{}", guard.error());
    return;
  }
  // A repeated arm() only renews the counter and the beat, which the running task sees at its next
  // tick.
  if (running_) return;
  running_ = true;
  runtime::spawn(watch_stuck(weak_from_this(), options_.period));
}

bool StuckWatchdog::running() {
  // Also false when the lock is not obtained in time.
  auto guard = runtime::lock_within(running_mutex_, "the stuck watchdog's task flag");
  return guard && running_;
}

runtime::Task<void> StuckWatchdog::watch_stuck(std::weak_ptr<StuckWatchdog> self, std::chrono::milliseconds period) {
  runtime::asio::steady_timer timer(co_await runtime::asio::this_coro::executor);
  for (;;) {
    timer.expires_at(runtime::next_on_second_grid(period));
    co_await timer.async_wait(runtime::asio::use_awaitable);
    auto watchdog = self.lock();
    if (!watchdog || watchdog->check() != Verdict::go_on) co_return;
  }
}

StuckWatchdog::Verdict StuckWatchdog::check() {
  std::uint16_t counter = 0;
  {
    auto guard = runtime::lock_within(counter_mutex_, "the stuck watchdog's counter");
    if (!guard) {
      log().error("{}", guard.error());
      return Verdict::go_on;
    }
    counter = counter_;
  }
  if (counter == 0) {
    auto guard = runtime::lock_within(running_mutex_, "the stuck watchdog's task flag");
    if (!guard) {
      log().error("{}", guard.error());
      return Verdict::go_on;
    }
    running_ = false;
    return Verdict::stop;
  }

  if (waiting_) {
    // A post was accepted but has not run: the loop may be stuck rather than closed.
    const auto silent = Clock::now() - Clock::time_point(Clock::duration(last_beat_.load()));
    // With the default period, a silence of 4900 ms goes on waiting and one of 5000 ms leaves.
    if (silent >= counter * options_.period) {
      leave("the main thread has not run a posted action for " +
            std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(silent).count()) + " ms");
      return Verdict::exited;
    }
    return Verdict::go_on;
  }

  // Set before posting: the action may run before post returns, and setting the flag afterwards
  // would overwrite its false and make a live thread look silent.
  waiting_ = true;
  auto posted = options_.post([weak = weak_from_this()] {
    if (auto watchdog = weak.lock()) {
      watchdog->last_beat_ = Clock::now().time_since_epoch().count();
      watchdog->waiting_ = false;
    }
  });
  // A refused post means leaving at once, without waiting for any silence to build up.
  if (!posted) {
    leave(posted.error());
    return Verdict::exited;
  }
  return Verdict::go_on;
}

void StuckWatchdog::leave(const std::string& why) {
  log().error("Detected run_on_main_thread error, app will exist. {}", why);
  // The task ends here and running stays set: the process is on its way out.
  options_.exit();
}

}  // namespace app::core
