// The grid the client's periodic timers share.
#include "runtime/second_grid.h"

#include <gtest/gtest.h>

namespace app::runtime {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A due time is the first grid point at least one period away. With the clock at 3.4 s, a period
// of 10 s gives 14 s, the only whole second from 13.4 s up to 14.4 s.
TEST(SecondGrid, TimersOfDifferentPeriodsMeetOnWholeSecondsAndShortOnesKeepTheirBeat) {
  for (const Clock::duration period : {Clock::duration(1s), Clock::duration(10s), Clock::duration(20ms)}) {
    SCOPED_TRACE(std::chrono::duration_cast<std::chrono::milliseconds>(period).count());
    // The function reads the clock itself, so its reading is known only to lie between before and
    // after.
    const auto before = Clock::now();
    const auto due = next_on_second_grid(period);
    const auto after = Clock::now();
    // The grid is one second wide at most; a 20 ms period uses 20 ms steps.
    const auto step = std::min<Clock::duration>(period, 1s);
    EXPECT_EQ(due.time_since_epoch() % step, Clock::duration::zero());
    EXPECT_GE(due, before + period);
    EXPECT_LT(due, after + period + step);
  }
}

}  // namespace
}  // namespace app::runtime
