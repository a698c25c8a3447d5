/*
 * Checks that one application handle is stored per process, that a second store is refused and
 * leaves the first in place, and that reading too early ends the process.
 */
#include "core/handle.h"

#include <gtest/gtest.h>

#include <memory>

#include "support/recording_app_handle.h"

namespace app::core {
namespace {

TEST(Handle, StoredOnceAndASecondStoreIsRefused) {
  EXPECT_FALSE(Handle::is_stored());
  // A null handle must not use up the single slot: the store of first below still succeeds.
  EXPECT_EQ(Handle::store(nullptr).error(), "no application handle to store");
  auto first = std::make_shared<support::RecordingAppHandle>();
  ASSERT_TRUE(Handle::store(first));
  auto second = std::make_shared<support::RecordingAppHandle>();
  const auto refused = Handle::store(second);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "the application handle is already stored");
  EXPECT_EQ(Handle::global().app_handle, first);
}

// GoogleTest runs suites named DeathTest before the others, so no handle is stored yet.
TEST(HandleDeathTest, ReadingBeforeTheStoreEndsTheProcess) {
  EXPECT_DEATH(Handle::global(), "use before creation of the application handle");
}

}  // namespace
}  // namespace app::core
