/*
 * Checks that posted actions wait in the queue and run in posting order, and that a post returns
 * an error when the loop refuses it or no main thread is installed.
 */
#include "runtime/main_thread.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "support/queued_main_thread.h"

namespace app::runtime {
namespace {

TEST(MainThreadPort, PostsQueueUntilTheLoopRunsThem) {
  auto queue = std::make_shared<support::QueuedMainThread>();
  install_main_thread(queue);
  std::vector<int> ran;
  ASSERT_TRUE(post_to_main([&] { ran.push_back(1); }).has_value());
  ASSERT_TRUE(post_to_main([&] { ran.push_back(2); }).has_value());
  EXPECT_TRUE(ran.empty());  // posting never waits for the action
  EXPECT_EQ(queue->run_pending(), 2U);
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));

  queue->refuse_posts(true);
  EXPECT_EQ(post_to_main([] {}).error(), "main loop closed");

  // Also takes the queue out of the shared slot, so it does not outlast this test.
  install_main_thread(nullptr);
  EXPECT_EQ(post_to_main([] {}).error(), "the main thread is not running");
}

}  // namespace
}  // namespace app::runtime
