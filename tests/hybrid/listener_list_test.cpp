/*
 * Checks that a listener list calls its listeners in the order they were added, holds up when one
 * adds another or throws mid-notification, and is reachable through the process-wide set. The
 * first three tests each build a list of their own, so they share no state. The last subscribes
 * through the free add functions and notifies through the global lists, which shows that both lead
 * to the same place.
 */
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/hybrid/event_listeners.h"
#include "runtime/listener_list.h"

namespace app::core::hybrid {

using runtime::ListenerList;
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
  // The outer listener adds a new counter on every notification. The second pass runs the counter
  // from the first pass and adds another that must wait, so the count is 1, not 2.
  ASSERT_TRUE(list.add([&] { ASSERT_TRUE(list.add([&] { ++added_calls; })); }));
  ASSERT_TRUE(list.notify());
  EXPECT_EQ(added_calls, 0);
  ASSERT_TRUE(list.notify());
  EXPECT_EQ(added_calls, 1);
}

TEST(ListenerList, AThrowingListenerDoesNotStopTheOthers) {
  ListenerList<bool> list("test listeners");
  int later = 0;
  // The throwing listener is added first, so the one behind it can count only if the list goes on
  // after the exception.
  ASSERT_TRUE(list.add([](const bool&) { throw std::runtime_error("listener broke"); }));
  ASSERT_TRUE(list.add([&](const bool&) { ++later; }));
  EXPECT_TRUE(list.notify(true));
  EXPECT_EQ(later, 1);
}

TEST(HybridEventListeners, SubscriptionsReachTheProcessWideLists) {
  // The lists live for the whole process: the listeners own what they write to.
  auto seen = std::make_shared<std::vector<std::string>>();
  ASSERT_TRUE(add_mode_changed_listener(
      [seen](const records::ClashMode& mode) { seen->emplace_back(records::clash_mode_text(mode)); }));
  ASSERT_TRUE(add_node_delay_changed_listener([seen](const records::DelayTestResultParams& p) {
    seen->push_back(p.name + " " + std::to_string(p.delay));
  }));
  ASSERT_TRUE(add_active_server_changed_listener(
      [seen](const std::optional<records::ActiveServer>& server) {
        seen->emplace_back(server ? server->node.name : "no server");
      }));
  auto& lists = HybridEventListeners::global();
  ASSERT_TRUE(lists.mode_changed.notify(records::ClashMode::Direct));
  // The delay is written as a plain signed number, so this arrives as "jp1 -2".
  ASSERT_TRUE(lists.node_delay_changed.notify(records::DelayTestResultParams{"jp1", -2}));
  ASSERT_TRUE(lists.active_server_changed.notify(std::nullopt));
  records::ActiveServer active;
  active.node.name = "jp1";
  ASSERT_TRUE(lists.active_server_changed.notify(active));
  ASSERT_TRUE(lists.started_changed.notify(true));  // nobody listens: fine
  EXPECT_EQ(*seen, (std::vector<std::string>{"direct", "jp1 -2", "no server", "jp1"}));
}

}  // namespace
}  // namespace app::core::hybrid
