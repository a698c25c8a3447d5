/*
 * Checks the packing of a UTC moment into the two 16-bit DOS fields that zip entries use,
 * including moments they can't hold.
 */
#include "utils/zip/zip.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace app::utils::zip {
namespace {

TEST(ArchiveTime, DosFieldsOutsideTheirRangeBecomeTheFirstDay) {
  using namespace std::chrono;
  struct Case {
    sys_seconds moment;
    std::uint16_t time;
    std::uint16_t date;
  };
  // Years count from 1980 and seconds in steps of two, so 2024 gives 44 and 5 s gives 2. The years
  // 1979 and 2108 don't fit, so both become midnight on 1980-01-01, dropping even the 23h.
  const std::vector<Case> cases = {
      {sys_days{year{2024} / 5 / 1} + 9h + 7min + 5s, (9 << 11) | (7 << 5) | 2, (44 << 9) | (5 << 5) | 1},
      {sys_days{year{1979} / 12 / 31} + 23h, 0, (1 << 5) | 1},
      {sys_days{year{2107} / 12 / 31} + 23h + 59min + 59s, (23 << 11) | (59 << 5) | 29, (127 << 9) | (12 << 5) | 31},
      {sys_days{year{2108} / 1 / 1}, 0, (1 << 5) | 1},
  };
  for (const auto& c : cases) {
    const auto fields = dos_time_utc(c.moment);
    EXPECT_EQ(fields.time, c.time);
    EXPECT_EQ(fields.date, c.date);
  }
}

}  // namespace
}  // namespace app::utils::zip
