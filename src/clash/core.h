#pragma once
// The main core: started and stopped on request, recorded in its pid file,
// brought back after an unexpected end while it is wanted, and announced to
// the core-state listeners.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "clash/core_launch.h"
#include "clash/core_sidecar.h"
#include "runtime/listener_list.h"

namespace app::clash {

// Called with true when the main core has just been started (also after a
// restart or a recovery), with false when it was stopped or its process ended.
using CoreStateListener = std::function<void(bool started)>;

// How a wanted main core ended without being asked to: `recovering` while it
// is brought back, `failed` when a core brought back ended again within the
// recovery delay of its start or could not be started at all (nothing suggests
// the next try will do better).
enum class CoreEnd { recovering, failed };
using CoreEndListener = std::function<void(CoreEnd end)>;

// Threads: every member may be called from any thread; none needs the main
// thread. start, stop and restart_if_running start or end a process and its
// pid file and may wait up to runtime::lock_limit for the run-state lock, so
// the page's methods run them on the blocking pool; the exit path calls stop
// from whichever thread ends the client. Listeners run on the thread that
// started or stopped the core, on the worker pool when the core ended by
// itself, and on the blocking pool when it was brought back (a start writes
// the core's file first).
class CoreManager : public std::enable_shared_from_this<CoreManager> {
  struct Private {
    explicit Private() = default;
  };

 public:
  // Made by create(); the process-wide one by kill_old_core().
  CoreManager(Private, CoreLaunch launch);
  CoreManager(const CoreManager&) = delete;
  CoreManager& operator=(const CoreManager&) = delete;
  ~CoreManager();

  static std::shared_ptr<CoreManager> create(CoreLaunch launch);

  // Ends a main core that an earlier run left behind, then creates the
  // process-wide manager for the core described by Path. Called once by the setup step.
  static void kill_old_core();
  static void kill_old_core(CoreLaunch launch);
  // The process-wide manager; using it before kill_old_core is a fatal internal error.
  static CoreManager& global();

  // Listeners are called in the order they were added, never removed, and
  // never while the list's lock is held. A listener must not call start, stop
  // or restart_if_running: those hold the run-state lock while they notify.
  void add_listener(CoreStateListener listener);
  // Told of every unexpected end of the main core while it is wanted, under the same rules.
  void add_end_listener(CoreEndListener listener);

  std::expected<void, std::string> start();
  void stop();
  std::expected<void, std::string> restart_if_running();

  // The main core counts as running exactly while the child slot holds a child.
  std::expected<bool, std::string> is_running();

  // What a page that loads again learns first: whether the connection is on
  // (the core is wanted) and whether its core runs now (not while it is being
  // brought back). Never waits for a start or stop in progress.
  struct State {
    bool wanted = false;
    bool running = false;
  };
  std::expected<State, std::string> state();

  // The end of the child with this pid (from its output relay).
  void on_terminated(std::uint32_t pid);

 private:
  std::expected<void, std::string> run_core();
  void stop_sidecar();
  void notify_listeners(bool started);
  void recover(std::uint32_t pid);
  void retry_on_terminated(std::uint32_t pid, const std::string& why);
  void notify_end(CoreEnd end);

  std::timed_mutex run_mutex_;  // taken before the slot's lock
  // Changed under the run-state lock; read without it by state().
  std::atomic<bool> should_running_ = false;
  CoreSidecar sidecar_;
  runtime::ListenerList<bool> listeners_{"the core-state listener list"};
  runtime::ListenerList<CoreEnd> end_listeners_{"the core-end listener list"};
  // Under the run-state lock: when the child in the slot started, and whether a recovery started it.
  std::chrono::steady_clock::time_point started_at_;
  bool started_by_recovery_ = false;
};

}  // namespace app::clash
