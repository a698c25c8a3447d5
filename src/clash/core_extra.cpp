#include "clash/core_extra.h"

#include <cstdlib>

#include "clash/core_log.h"
#include "clash/pid_file.h"
#include "runtime/pools.h"
#include "runtime/timed_lock.h"
#include "utils/logging.h"

namespace app::clash {
namespace {

spdlog::logger& log() {
  static const auto logger = utils::logging::logger("app::clash::core_extra");
  return *logger;
}

constexpr std::chrono::milliseconds busy_retry{1000};

std::mutex global_mutex;
std::shared_ptr<CoreExtraManager> global_manager;

// The extra core logs its own failures with "ERR " in front; the rest is chatter.
bool is_error_line(std::string_view line) { return line.size() > 3 && line.starts_with("ERR "); }

}  // namespace

CoreExtraManager::CoreExtraManager(Private, CoreLaunch launch) : launch_(std::move(launch)) {}

CoreExtraManager::~CoreExtraManager() {
  if (sidecar_) {
    (void)sidecar_->kill();
    remove_pid_file(launch_.pid_file, log());
  }
}

std::shared_ptr<CoreExtraManager> CoreExtraManager::create(CoreLaunch launch) {
  return std::make_shared<CoreExtraManager>(Private{}, std::move(launch));
}

void CoreExtraManager::kill_old_core(FirstConfig first_config) {
  kill_old_core(extra_core_launch(), std::move(first_config));
}

void CoreExtraManager::kill_old_core(CoreLaunch launch, FirstConfig first_config) {
  if (const auto command = launch.command()) {
    kill_leftover_core(launch.pid_file, command->program, log());
  } else {
    log().error("{}", command.error());
  }
  std::shared_ptr<CoreExtraManager> manager;
  {
    const std::lock_guard lock(global_mutex);
    if (global_manager) {
      log().error("the extra core manager was already created");
      return;
    }
    global_manager = create(std::move(launch));
    manager = global_manager;
  }
  // Writing the configuration tests it with the core: blocking work.
  runtime::spawn_blocking([manager, first_config = std::move(first_config)] {
    if (first_config) {
      if (auto written = first_config(); !written) log().error("{}", written.error());
    }
    if (auto started = manager->run_core(); !started) log().error("{}", started.error());
  });
}

CoreExtraManager& CoreExtraManager::global() {
  const std::lock_guard lock(global_mutex);
  if (!global_manager) {
    log().critical("the extra core manager was used before it was created");
    std::abort();
  }
  return *global_manager;
}

std::expected<void, std::string> CoreExtraManager::run_core() {
  const auto command = launch_.command();
  if (!command) return std::unexpected(command.error());
  auto spawned = platform::spawn_process(*command);
  if (!spawned) return std::unexpected(spawned.error());
  auto child = std::move(*spawned);
  const auto pid = child->pid();
  write_pid_file(launch_.pid_file, pid, log());
  {
    auto slot = runtime::lock_within(slot_mutex_, "the extra core's child slot");
    if (!slot || exiting_) {
      (void)child->kill();
      remove_pid_file(launch_.pid_file, log());
      return std::unexpected(slot ? std::string("the extra core is not started while the app exits") : slot.error());
    }
    if (sidecar_) {
      if (auto killed = sidecar_->kill(); !killed) log().error("{}", killed.error());
    }
    sidecar_ = child;
  }
  watch_events(child, pid);
  return {};
}

void CoreExtraManager::watch_events(const std::shared_ptr<platform::Child>& child, std::uint32_t pid) {
  child->watch([weak = weak_from_this(), pid](const platform::ProcessEvent& event) {
    using Kind = platform::ProcessEvent::Kind;
    switch (event.kind) {
      case Kind::Stdout: {
        const auto line = strip_core_log_prefix(event.text);
        log().log(is_error_line(line) ? spdlog::level::err : spdlog::level::info, "[clash extra]: {}", line);
        break;
      }
      case Kind::Stderr:
      case Kind::Error:
        log().error("[clash extra]: {}", event.text);
        break;
      case Kind::Terminated:
        log().info("clash extra core terminated");
        if (auto self = weak.lock()) self->on_terminated(pid);
        break;
    }
  });
}

void CoreExtraManager::on_terminated(std::uint32_t pid) {
  {
    auto slot = runtime::lock_within(slot_mutex_, "the extra core's child slot");
    if (!slot) {
      log().error("{}; looking at the end of the extra core again shortly", slot.error());
      run_after(busy_retry, [weak = weak_from_this(), pid] {
        if (auto self = weak.lock()) self->on_terminated(pid);
      });
      return;
    }
    if (exiting_) return;
    if (sidecar_ && sidecar_->pid() != pid) return;  // an older child; the new one stays
    if (sidecar_) {
      const auto child = std::move(sidecar_);
      if (auto killed = child->kill(); !killed) log().error("{}", killed.error());
      remove_pid_file(launch_.pid_file, log());
    }
  }
  run_after(launch_.recover_delay, [weak = weak_from_this(), pid] {
    if (auto self = weak.lock()) self->recover(pid);
  });
}

void CoreExtraManager::recover(std::uint32_t pid) {
  {
    auto slot = runtime::lock_within(slot_mutex_, "the extra core's child slot");
    if (slot && (sidecar_ || exiting_)) return;
  }
  log().info("recover clash core");
  if (auto started = run_core(); !started) {
    log().error("failed to recover clash core");
    log().error("{}", started.error());
    on_terminated(pid);
  }
}

void CoreExtraManager::stop_at_exit() {
  auto slot = runtime::lock_within(slot_mutex_, "the extra core's child slot");
  if (!slot) {
    log().error("{}", slot.error());
    return;
  }
  exiting_ = true;
  if (!sidecar_) return;
  const auto child = std::move(sidecar_);
  if (auto killed = child->kill(); !killed) log().error("{}", killed.error());
  remove_pid_file(launch_.pid_file, log());
}

}  // namespace app::clash
