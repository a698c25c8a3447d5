/*
 * Checks that locking with a time limit gives up with a readable error when another holder keeps
 * the mutex. The test thread holds the lock while a second thread tries for it, and the join makes
 * that thread's result readable here. After the release the same mutex can be taken again.
 */
#include "runtime/timed_lock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace app::runtime {
namespace {

using namespace std::chrono_literals;

TEST(TimedLock, ATakenLockFailsAfterTheLimitWithoutSideEffect) {
  std::timed_mutex mutex;
  int state = 1;
  auto holder = lock_within(mutex, "the port set");
  ASSERT_TRUE(holder.has_value());

  std::expected<Guard, std::string> second;
  const auto started = std::chrono::steady_clock::now();
  std::thread([&] {
    // No limit is passed, so the default applies, which the error text below gives as 1000 ms.
    second = lock_within(mutex, "the port set");
    if (second) state = 2;  // would change state only with the lock
  }).join();
  const auto waited = std::chrono::steady_clock::now() - started;

  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error(), "the port set is busy: lock not obtained within 1000 ms");
  EXPECT_GE(waited, 950ms);
  EXPECT_LT(waited, 3s);
  EXPECT_EQ(state, 1);

  holder->unlock();
  EXPECT_TRUE(lock_within(mutex, "the port set", 10ms).has_value());
}

}  // namespace
}  // namespace app::runtime
