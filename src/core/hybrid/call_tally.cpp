/*
 * Counts calls, answers and failures per method and logs one summary line for each burst. Each
 * count goes through touch, which opens the burst and arms its timer if none is armed; on_timer
 * then either arms again for the rest of the pause or removes the burst and writes it. One mutex
 * guards the bursts.
 */
#include "core/hybrid/call_tally.h"

#include <algorithm>

#include "runtime/pools.h"
#include "runtime/task_guard.h"

namespace app::core::hybrid {

std::shared_ptr<CallTally> CallTally::create(std::vector<std::string> methods, spdlog::logger& log, Timing timing) {
  return std::shared_ptr<CallTally>(new CallTally(std::move(methods), log, timing));
}

CallTally::CallTally(std::vector<std::string> methods, spdlog::logger& log, Timing timing)
    : methods_(std::make_move_iterator(methods.begin()), std::make_move_iterator(methods.end())),
      log_(log),
      timing_(timing) {}

void CallTally::called(std::string_view method) {
  std::lock_guard lock(mutex_);
  ++touch(method).calls;
}

void CallTally::answered(std::string_view method) {
  std::lock_guard lock(mutex_);
  ++touch(method).answered;
}

bool CallTally::failed(std::string_view method) {
  std::lock_guard lock(mutex_);
  return ++touch(method).failed == 1;
}

CallTally::Burst& CallTally::touch(std::string_view method) {
  const auto now = std::chrono::steady_clock::now();
  auto [at, added] = bursts_.try_emplace(std::string(method));
  auto& burst = at->second;
  if (added) burst.first = now;
  burst.last = now;
  // One timer serves the whole burst: later calls only move last, and on_timer works out the
  // remaining wait.
  if (!burst.timer_armed) {
    burst.timer_armed = true;
    arm(at->first, timing_.pause);
  }
  return burst;
}

void CallTally::arm(const std::string& method, std::chrono::milliseconds after) {
  auto timer = std::make_shared<runtime::asio::steady_timer>(runtime::io(), after);
  // The handler owns the timer, which would otherwise be destroyed and cancelled at once, but
  // holds the tally only weakly.
  timer->async_wait([timer, weak = weak_from_this(), method](const boost::system::error_code& error) {
    if (error) return;
    if (auto self = weak.lock()) runtime::run_guarded([&] { self->on_timer(method); });
  });
}

void CallTally::on_timer(const std::string& method) {
  Burst ended;
  {
    std::lock_guard lock(mutex_);
    const auto at = bursts_.find(method);
    if (at == bursts_.end()) return;
    const auto now = std::chrono::steady_clock::now();
    const auto quiet_since = at->second.last + timing_.pause;
    // With a pause of 2000 ms and calls at 0 and 1500 ms, the timer firing at 2000 ms is armed
    // again for 1500 ms.
    if (now < quiet_since && now - at->second.first < timing_.longest) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(quiet_since - now);
      arm(method, std::max(left, std::chrono::milliseconds(1)));
      return;
    }
    ended = at->second;
    bursts_.erase(at);
  }
  write(method, ended);
}

void CallTally::write(const std::string& method, const Burst& burst) {
  const auto lasted = std::chrono::duration_cast<std::chrono::milliseconds>(burst.last - burst.first);
  log_.info("{}: {} calls, {} answered, {} failed in {:.1f} s", method, burst.calls, burst.answered, burst.failed,
            static_cast<double>(lasted.count()) / 1000.0);
}

}  // namespace app::core::hybrid
