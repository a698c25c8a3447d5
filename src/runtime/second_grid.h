#pragma once
// The client's periodic work (the stuck watchdog's beat, the system proxy's
// guard) wakes on one grid of whole seconds of the monotonic clock: timers
// due in the same second then expire together and wake the process once, not
// once each.
#include <algorithm>
#include <chrono>

namespace app::runtime {

// When a timer of this period, started now, is next due: the first point of
// the grid at or after now + period. The grid's step is one second, or the
// period when that is shorter (its beat is then its own).
inline std::chrono::steady_clock::time_point next_on_second_grid(std::chrono::steady_clock::duration period) {
  const auto step = std::min<std::chrono::steady_clock::duration>(period, std::chrono::seconds(1));
  const auto due = std::chrono::steady_clock::now() + period;
  if (step <= std::chrono::steady_clock::duration::zero()) return due;
  const auto since_epoch = due.time_since_epoch();
  const auto steps = (since_epoch + step - std::chrono::steady_clock::duration(1)) / step;
  return std::chrono::steady_clock::time_point(steps * step);
}

}  // namespace app::runtime
