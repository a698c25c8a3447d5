#include "clash/core.h"

#include <cstdlib>

#include "clash/core_log.h"
#include "clash/pid_file.h"
#include "runtime/task_guard.h"
#include "runtime/timed_lock.h"
#include "utils/logging.h"

namespace app::clash {
namespace {

spdlog::logger& log() {
  static const auto logger = utils::logging::logger("app::clash::core");
  return *logger;
}

// How soon an end whose locks were busy is looked at again.
constexpr std::chrono::milliseconds busy_retry{1000};

std::mutex global_mutex;
std::shared_ptr<CoreManager> global_manager;

}  // namespace

CoreManager::CoreManager(Private, CoreLaunch launch) : launch_(std::move(launch)) {}

CoreManager::~CoreManager() {
  if (sidecar_) {
    (void)sidecar_->kill();
    remove_pid_file(launch_.pid_file, log());
  }
}

std::shared_ptr<CoreManager> CoreManager::create(CoreLaunch launch) {
  return std::make_shared<CoreManager>(Private{}, std::move(launch));
}

void CoreManager::kill_old_core() { kill_old_core(main_core_launch()); }

void CoreManager::kill_old_core(CoreLaunch launch) {
  if (const auto command = launch.command()) {
    kill_leftover_core(launch.pid_file, command->program, log());
  } else {
    log().error("{}", command.error());
  }
  const std::lock_guard lock(global_mutex);
  if (global_manager) {
    log().error("the core manager was already created");
    return;
  }
  global_manager = create(std::move(launch));
}

CoreManager& CoreManager::global() {
  const std::lock_guard lock(global_mutex);
  if (!global_manager) {
    log().critical("the core manager was used before it was created");
    std::abort();
  }
  return *global_manager;
}

void CoreManager::add_listener(CoreStateListener listener) {
  auto guard = runtime::lock_within(listeners_mutex_, "the core-state listener list");
  if (!guard) {
    log().error("{}", guard.error());
    return;
  }
  listeners_.push_back(std::move(listener));
}

std::expected<void, std::string> CoreManager::start() {
  auto run = runtime::lock_within(run_mutex_, "the core's run state");
  if (!run) return std::unexpected(run.error());
  if (should_running_) return {};
  stop_sidecar();
  should_running_ = true;
  auto started = run_core();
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
  should_running_ = false;
}

std::expected<void, std::string> CoreManager::restart_if_running() {
  auto run = runtime::lock_within(run_mutex_, "the core's run state");
  if (!run) return std::unexpected(run.error());
  const auto running = is_running();
  if (!running) return std::unexpected(running.error());
  if (!*running) return {};
  stop_sidecar();
  return run_core();
}

std::expected<bool, std::string> CoreManager::is_running() {
  auto slot = runtime::lock_within(slot_mutex_, "the core's child slot");
  if (!slot) return std::unexpected(slot.error());
  return sidecar_ != nullptr;
}

void CoreManager::stop_sidecar() {
  std::shared_ptr<platform::Child> child;
  {
    auto slot = runtime::lock_within(slot_mutex_, "the core's child slot");
    if (!slot) {
      log().error("{}", slot.error());
      return;
    }
    child = std::move(sidecar_);
    if (!child) return;
    log().info("stop the core by sidecar");
    if (auto killed = child->kill(); !killed) log().error("{}", killed.error());
    remove_pid_file(launch_.pid_file, log());
  }
  notify_listeners(false);
}

std::expected<void, std::string> CoreManager::run_core() {
  const auto command = launch_.command();
  if (!command) return std::unexpected(command.error());
  auto spawned = platform::spawn_process(*command);
  if (!spawned) return std::unexpected(spawned.error());
  auto child = std::move(*spawned);
  const auto pid = child->pid();
  write_pid_file(launch_.pid_file, pid, log());
  {
    // The child is in the slot before anything watches it, so an end that
    // comes at once finds it there and is treated as an end of the core.
    auto slot = runtime::lock_within(slot_mutex_, "the core's child slot");
    if (!slot) {
      (void)child->kill();
      remove_pid_file(launch_.pid_file, log());
      return std::unexpected(slot.error());
    }
    if (sidecar_) {
      if (auto killed = sidecar_->kill(); !killed) log().error("{}", killed.error());
    }
    sidecar_ = child;
  }
  watch_events(child, pid);
  notify_listeners(true);
  return {};
}

void CoreManager::notify_listeners(bool started) {
  std::vector<CoreStateListener> copy;
  {
    auto guard = runtime::lock_within(listeners_mutex_, "the core-state listener list");
    if (!guard) {
      log().error("{}", guard.error());
      return;
    }
    copy = listeners_;
  }
  for (const auto& listener : copy) {
    runtime::run_guarded([&] { (*listener)(started); });
  }
}

void CoreManager::watch_events(const std::shared_ptr<platform::Child>& child, std::uint32_t pid) {
  child->watch([weak = weak_from_this(), pid](const platform::ProcessEvent& event) {
    using Kind = platform::ProcessEvent::Kind;
    switch (event.kind) {
      case Kind::Stdout:
        log().error("[clash]: {}", strip_core_log_prefix(event.text));
        break;
      case Kind::Stderr:
      case Kind::Error:
        log().error("[clash]: {}", event.text);
        break;
      case Kind::Terminated:
        log().info("clash core terminated");
        if (auto self = weak.lock()) self->on_terminated(pid);
        break;
    }
  });
}

void CoreManager::on_terminated(std::uint32_t pid) {
  // Taking the run-state lock first orders this end after a start or stop in
  // progress, so listeners never hear of the end before they heard of the start.
  auto run = runtime::lock_within(run_mutex_, "the core's run state");
  if (!run) return retry_on_terminated(pid, run.error());
  bool taken = false;
  {
    auto slot = runtime::lock_within(slot_mutex_, "the core's child slot");
    if (!slot) return retry_on_terminated(pid, slot.error());
    if (sidecar_ && sidecar_->pid() != pid) return;  // an older child; the new one stays
    if (sidecar_) {
      const auto child = std::move(sidecar_);
      if (auto killed = child->kill(); !killed) log().error("{}", killed.error());
      remove_pid_file(launch_.pid_file, log());
      taken = true;
    }
  }
  if (taken) notify_listeners(false);
  if (should_running_) {
    run_after(launch_.recover_delay, [weak = weak_from_this(), pid] {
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
    auto run = runtime::lock_within(run_mutex_, "the core's run state");
    if (!run) {
      log().error("failed to recover clash core");
      log().error("{}", run.error());
    } else {
      if (!should_running_) return;
      const auto running = is_running();
      if (running && *running) return;
      log().info("recover clash core");
      const auto started = running ? run_core() : std::unexpected(running.error());
      if (started) return;
      log().error("failed to recover clash core");
      log().error("{}", started.error());
    }
  }
  on_terminated(pid);
}

}  // namespace app::clash
