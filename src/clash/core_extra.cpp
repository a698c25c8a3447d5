/*
 * Keeps one child process going from start-up until exit. A start-up task on the blocking pool
 * writes the configuration and calls run_core; the relay then reports the child's end to
 * on_terminated, which empties the slot and schedules recover, and recover goes through run_core
 * again. The cycle stops once the slot is closed, because take_ended then answers Closed and spawn
 * refuses. The relay and the timers hold weak pointers, so a pending one does not keep the manager
 * alive.
 */
#include "clash/core_extra.h"

#include "runtime/logger.h"
#include "runtime/pools.h"
#include "runtime/process_wide.h"

namespace app::clash {
namespace {

spdlog::logger& log() {
  static const auto logger = runtime::logger("app::clash::core_extra");
  return *logger;
}

constexpr std::chrono::milliseconds busy_retry{1000};

constinit runtime::ProcessWide<CoreExtraManager> global_manager{"the extra core manager"};

}  // namespace

CoreExtraManager::CoreExtraManager(Private, CoreLaunch launch) : sidecar_(std::move(launch), log(), "the extra core") {}

CoreExtraManager::~CoreExtraManager() = default;

std::shared_ptr<CoreExtraManager> CoreExtraManager::create(CoreLaunch launch) {
  return std::make_shared<CoreExtraManager>(Private{}, std::move(launch));
}

void CoreExtraManager::kill_old_core(FirstConfig first_config) {
  kill_old_core(extra_core_launch(), std::move(first_config));
}

void CoreExtraManager::kill_old_core(CoreLaunch launch, FirstConfig first_config) {
  auto manager = create(std::move(launch));
  // Must come before run_core: spawn writes the new pid over the one that names the leftover.
  manager->sidecar_.kill_leftover();
  if (!global_manager.install(manager)) {
    log().error("the extra core manager was already created");
    return;
  }
  // Writing the configuration tests it with the core: blocking work.
  runtime::spawn_blocking([manager, first_config = std::move(first_config)] {
    if (first_config) {
      if (auto written = first_config(); !written) log().error("{}", written.error());
    }
    if (auto started = manager->run_core(); !started) log().error("{}", started.error());
  });
}

CoreExtraManager& CoreExtraManager::global() { return global_manager.get(); }

std::expected<void, std::string> CoreExtraManager::run_core() {
  auto child = sidecar_.spawn();
  if (!child) return std::unexpected(child.error());
  // Captured by value, so the end report still names this child after another has taken the slot.
  const auto pid = (*child)->pid();
  (*child)->watch(relay_output(log(), {"[clash extra]: ", "clash extra core terminated", spdlog::level::info},
                               [weak = weak_from_this(), pid] {
                                 if (auto self = weak.lock()) self->on_terminated(pid);
                               }));
  return {};
}

void CoreExtraManager::on_terminated(std::uint32_t pid) {
  const auto end = sidecar_.take_ended(pid);
  if (!end) {
    log().error("{}; looking at the end of the extra core again shortly", end.error());
    // The slot's lock was not obtained, so the ended child is still in the slot. Dropping the
    // report here would leave it there with no recovery scheduled.
    run_after(busy_retry, [weak = weak_from_this(), pid] {
      if (auto self = weak.lock()) self->on_terminated(pid);
    });
    return;
  }
  // An older child's end leaves the new one in place; after close nothing comes back.
  if (*end == CoreSidecar::End::OlderChild || *end == CoreSidecar::End::Closed) return;
  run_after(sidecar_.launch().recover_delay, [weak = weak_from_this(), pid] {
    if (auto self = weak.lock()) self->recover(pid);
  });
}

void CoreExtraManager::recover(std::uint32_t pid) {
  if (const auto running = sidecar_.occupied(); running && *running) return;
  log().info("recover clash core");
  if (auto started = run_core(); !started) {
    log().error("failed to recover clash core");
    log().error("{}", started.error());
    // No child started, so no relay will report an end. Passing the old pid again finds the slot
    // empty and schedules the next try after recover_delay.
    on_terminated(pid);
  }
}

void CoreExtraManager::stop_at_exit() { sidecar_.close(); }

}  // namespace app::clash
