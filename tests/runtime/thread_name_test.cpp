/*
 * Checks that a thread which was given no name reports a fixed placeholder instead of an empty
 * string.
 */
#include "runtime/thread_name.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace app::runtime {
namespace {

TEST(ThreadName, UnnamedThreadsReportTheirPlaceholder) {
  std::string seen;
  std::thread([&] { seen = thread_name(); }).join();
  EXPECT_EQ(seen, "<unnamed>");
}

}  // namespace
}  // namespace app::runtime
