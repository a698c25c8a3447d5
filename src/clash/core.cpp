/*
 * Runs the main core as a child process and brings it back when it ends unasked. should_running_
 * records what is wanted, the sidecar knows what is there, and run_mutex_ orders the starts, stops
 * and recoveries that change them. When a child ends, on_terminated tells the listeners and
 * schedules recover, which starts a new child or goes round again. The watcher and the timers hold
 * weak references, so they do not keep a manager alive.
 */
#include "clash/core.h"

#include "runtime/logger.h"
#include "runtime/process_wide.h"
#include "runtime/task_guard.h"
#include "runtime/timed_lock.h"

namespace app::clash {
namespace {

spdlog::logger& log() { return runtime::logger_of<"app::clash::core">(); }

// How soon an end whose locks were busy is looked at again.
constexpr std::chrono::milliseconds busy_retry{1000};

constinit runtime::ProcessWide<CoreManager> global_manager{"the core manager"};

}  // namespace

CoreManager::CoreManager(Private, CoreLaunch launch) : sidecar_(std::move(launch), log(), "the core") {}

CoreManager::~CoreManager() = default;

std::shared_ptr<CoreManager> CoreManager::create(CoreLaunch launch) {
  // Shared ownership is required: without it weak_from_this would be empty and the end of a child
  // would never reach on_terminated.
  return std::make_shared<CoreManager>(Private{}, std::move(launch));
}

void CoreManager::kill_old_core() { kill_old_core(main_core_launch()); }

void CoreManager::kill_old_core(CoreLaunch launch) {
  auto manager = create(std::move(launch));
  // The leftover is dealt with before the manager is installed, so no start through global() can
  // come ahead of it.
  manager->sidecar_.kill_leftover();
  if (!global_manager.install(std::move(manager))) log().error("the core manager was already created");
}

CoreManager& CoreManager::global() { return global_manager.get(); }

void CoreManager::add_listener(CoreStateListener listener) {
  if (auto added = listeners_.add(std::move(listener)); !added) log().error("{}", added.error());
}

void CoreManager::add_end_listener(CoreEndListener listener) {
  if (auto added = end_listeners_.add(std::move(listener)); !added) log().error("{}", added.error());
}

void CoreManager::notify_end(CoreEnd end) {
  if (auto notified = end_listeners_.notify(end); !notified) log().error("{}", notified.error());
}

std::expected<void, std::string> CoreManager::start() {
  auto run = runtime::lock_within(run_mutex_, "the core's run state");
  if (!run) return std::unexpected(run.error());
  // A core that is already wanted counts as started, even if it has just died and is waiting for
  // its recovery.
  if (should_running_) return {};
  stop_sidecar();
  should_running_ = true;
  started_by_recovery_ = false;
  auto started = run_core();
  // A failed first start is reported to the caller and not retried; only a core that got started
  // is recovered.
  if (!started) should_running_ = false;
  return started;
}

void CoreManager::stop() {
  auto run = runtime::lock_within(run_mutex_, "the core's run state");
  if (!run) {
    log().error("{}", run.error());
    return;
  }
  if (!should_running_) return;
  stop_sidecar();
  // The killed child's end waits in on_terminated for the run lock and then finds this flag false,
  // so it schedules no recovery.
  should_running_ = false;
}

std::expected<void, std::string> CoreManager::restart_if_running() {
  auto run = runtime::lock_within(run_mutex_, "the core's run state");
  if (!run) return std::unexpected(run.error());
  const auto running = sidecar_.occupied();
  if (!running) return std::unexpected(running.error());
  // Goes by the process and not by should_running_. With no process there is nothing to restart,
  // and a pending recovery is left to do its work.
  if (!*running) return {};
  stop_sidecar();
  started_by_recovery_ = false;
  return run_core();
}

std::expected<bool, std::string> CoreManager::is_running() { return sidecar_.occupied(); }

std::expected<CoreManager::State, std::string> CoreManager::state() {
  // Read without the run lock, so the two values may come from different moments, for instance in
  // the middle of a start.
  const bool wanted = should_running_.load();
  const auto running = sidecar_.occupied();
  if (!running) return std::unexpected(running.error());
  return State{wanted, *running};
}

void CoreManager::stop_sidecar() {
  // Listeners hear of a stop only if there was a child to take. A failure is logged and the caller
  // carries on.
  const auto taken = sidecar_.take_and_kill();
  if (!taken) {
    log().error("{}", taken.error());
    return;
  }
  if (!*taken) return;
  log().info("stop the core by sidecar");
  notify_listeners(false);
}

std::expected<void, std::string> CoreManager::run_core() {
  auto child = sidecar_.spawn();
  if (!child) return std::unexpected(child.error());
  // The pid travels with the watcher so that a late end of an earlier child can be told from the
  // end of the current one.
  const auto pid = (*child)->pid();
  // Set before the watch begins, because on_terminated measures the child's life from it. Callers
  // hold the run lock.
  started_at_ = std::chrono::steady_clock::now();
  (*child)->watch(relay_output(log(), {"[clash]: ", "clash core terminated", spdlog::level::err}, [weak = weak_from_this(), pid] {
    if (auto self = weak.lock()) self->on_terminated(pid);
  }));
  notify_listeners(true);
  return {};
}

void CoreManager::notify_listeners(bool started) {
  if (auto notified = listeners_.notify(started); !notified) log().error("{}", notified.error());
}

void CoreManager::on_terminated(std::uint32_t pid) {
  // Taking the run-state lock first orders this end after a start or stop in
  // progress, so listeners never hear of the end before they heard of the start.
  auto run = runtime::lock_within(run_mutex_, "the core's run state");
  if (!run) return retry_on_terminated(pid, run.error());
  const auto end = sidecar_.take_ended(pid);
  if (!end) return retry_on_terminated(pid, end.error());
  if (*end == CoreSidecar::End::OlderChild || *end == CoreSidecar::End::Closed) return;
  if (*end == CoreSidecar::End::Taken) notify_listeners(false);
  if (*end == CoreSidecar::End::Taken && should_running_) {
    const auto lasted = std::chrono::steady_clock::now() - started_at_;
    // Only a core that recovery started and that died within the recovery delay counts as failed.
    // If the delay were 10 seconds, such a core ending after 3 would be failed and after 12
    // recovering; one begun by start() is recovering however briefly it lived.
    notify_end(started_by_recovery_ && lasted < sidecar_.launch().recover_delay ? CoreEnd::failed
                                                                                  : CoreEnd::recovering);
  }
  // Kept apart from the Taken case so that another look at the same pid, as recover asks for after
  // a failed start, can still schedule the next attempt.
  if (should_running_) {
    run_after(sidecar_.launch().recover_delay, [weak = weak_from_this(), pid] {
      if (auto self = weak.lock()) self->recover(pid);
    });
  }
}

void CoreManager::retry_on_terminated(std::uint32_t pid, const std::string& why) {
  // Dropping the end would leave a dead core counted as running for good.
  log().error("{}; looking at the end of the core again shortly", why);
  run_after(busy_retry, [weak = weak_from_this(), pid] {
    if (auto self = weak.lock()) self->on_terminated(pid);
  });
}

void CoreManager::recover(std::uint32_t pid) {
  {
    // The inner scope gives the lock back before on_terminated at the end, which takes it again
    // itself.
    auto run = runtime::lock_within(run_mutex_, "the core's run state");
    if (!run) {
      log().error("failed to recover clash core");
      log().error("{}", run.error());
    } else {
      // Things may have changed during the delay: a stop makes recovery pointless, and a start or
      // restart may already have put a new child in place.
      if (!should_running_) return;
      const auto running = sidecar_.occupied();
      if (running && *running) return;
      log().info("recover clash core");
      // Set before the start so that a quick end of this child is judged as a failed recovery;
      // start and restart_if_running clear it.
      started_by_recovery_ = true;
      const auto started = running ? run_core() : std::unexpected(running.error());
      if (started) return;
      log().error("failed to recover clash core");
      log().error("{}", started.error());
      notify_end(CoreEnd::failed);
    }
  }
  // Reached when the lock was busy or the start failed. The old pid is passed on to arrange the
  // next try.
  on_terminated(pid);
}

}  // namespace app::clash
