/*
 * Takes a mark's time first, then holds the mark in memory or logs it, depending on a flag that
 * turns true when the log opens and is not set back.
 */
#include "runtime/start_marks.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "runtime/logger.h"

namespace app::runtime {
namespace {

spdlog::logger& log() { return logger_of<"app::runtime::start_marks">(); }

struct Held {
  std::mutex mutex;
  std::atomic<bool> log_open = false;  // set under mutex
  std::vector<std::pair<std::string, double>> marks;  // guarded by mutex
};

Held& held() {
  // Never freed, so a thread that marks while statics are torn down still finds a live mutex.
  static auto* kept = new Held();
  return *kept;
}

double monotonic_ms() {
  const auto since_boot = std::chrono::steady_clock::now().time_since_epoch();
  return std::chrono::duration<double, std::milli>(since_boot).count();
}

void write(std::string_view stage, double at) { log().debug("start mark {} at {:.3f} ms", stage, at); }

std::string joined(std::string_view stage, std::string_view detail) {
  std::string text(stage);
  if (!detail.empty()) text.append(" ").append(detail);
  return text;
}

}  // namespace

void mark_start(std::string_view stage, std::string_view detail) {
  const double at = monotonic_ms();
  auto& state = held();
  if (!state.log_open) {
    const std::lock_guard lock(state.mutex);
    // Checked again under the lock: the flag may have turned while this thread waited, and a mark
    // added after the swap would miss the writing loop.
    if (!state.log_open) {
      state.marks.emplace_back(joined(stage, detail), at);
      return;
    }
  }
  // Most runs do not write debug records: nothing more to do then.
  if (log().should_log(spdlog::level::debug)) write(joined(stage, detail), at);
}

void write_held_start_marks() {
  auto& state = held();
  std::vector<std::pair<std::string, double>> marks;
  {
    const std::lock_guard lock(state.mutex);
    // Setting the flag and taking the list under one lock leaves no mark behind. Writing follows
    // outside it, so a newer mark may be logged before older held ones.
    state.log_open = true;
    marks.swap(state.marks);
  }
  for (const auto& [stage, at] : marks) write(stage, at);
}

}  // namespace app::runtime
