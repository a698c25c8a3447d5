/*
 * Checks the order in which ListenerList calls its listeners, and what happens when one of them
 * adds another or throws.
 */
#include "runtime/listener_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace app::runtime {
namespace {

TEST(ListenerList, CallsInOrderOfAdditionAndTwiceWhenAddedTwice) {
  ListenerList<std::string> list("test listeners");
  std::vector<std::string> calls;
  const auto first = [&](const std::string& v) { calls.push_back("first " + v); };
  ASSERT_TRUE(list.notify("nobody"));  // an empty list is fine
  ASSERT_TRUE(list.add(first));
  ASSERT_TRUE(list.add([&](const std::string& v) { calls.push_back("second " + v); }));
  ASSERT_TRUE(list.add(first));
  ASSERT_TRUE(list.notify("x"));
  EXPECT_EQ(calls, (std::vector<std::string>{"first x", "second x", "first x"}));
}

TEST(ListenerList, ListenerAddedDuringANotificationRunsFromTheNextOne) {
  ListenerList<> list("test listeners");
  int added_calls = 0;
  // Adds a new listener on every notification. The first leaves the count at 0; the second runs
  // the one added earlier and adds another that must still wait, so the count is 1 and not 2.
  ASSERT_TRUE(list.add([&] { ASSERT_TRUE(list.add([&] { ++added_calls; })); }));
  ASSERT_TRUE(list.notify());
  EXPECT_EQ(added_calls, 0);
  ASSERT_TRUE(list.notify());
  EXPECT_EQ(added_calls, 1);
}

TEST(ListenerList, AThrowingListenerDoesNotStopTheOthers) {
  ListenerList<bool> list("test listeners");
  int later = 0;
  ASSERT_TRUE(list.add([](const bool&) { throw std::runtime_error("listener broke"); }));
  ASSERT_TRUE(list.add([&](const bool&) { ++later; }));
  // The exception stays inside notify, which still reports success.
  EXPECT_TRUE(list.notify(true));
  EXPECT_EQ(later, 1);
}

}  // namespace
}  // namespace app::runtime
