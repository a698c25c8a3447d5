/*
 * Checks that each add function subscribes to the matching list of the process-wide object. The
 * listeners write to one shared vector, so its contents show both the values passed on and the
 * order of the notifications.
 */
#include "core/hybrid/event_listeners.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace app::core::hybrid {
namespace {

TEST(HybridEventListeners, SubscriptionsReachTheProcessWideLists) {
  // The lists live for the whole process: the listeners own what they write to.
  auto seen = std::make_shared<std::vector<std::string>>();
  ASSERT_TRUE(add_mode_changed_listener(
      [seen](const records::ClashMode& mode) { seen->emplace_back(records::clash_mode_text(mode)); }));
  ASSERT_TRUE(add_node_delay_changed_listener(
      [seen](const records::DelayTestResultParams& p) { seen->push_back(p.name + " " + std::to_string(p.delay)); }));
  ASSERT_TRUE(add_active_server_changed_listener([seen](const std::optional<records::ActiveServer>& server) {
    seen->emplace_back(server ? server->node.name : "no server");
  }));
  auto& lists = HybridEventListeners::global();
  ASSERT_TRUE(lists.mode_changed.notify(records::ClashMode::Direct));
  // The negative delay reaches the listener unchanged and is recorded as "jp1 -2".
  ASSERT_TRUE(lists.node_delay_changed.notify(records::DelayTestResultParams{"jp1", -2}));
  ASSERT_TRUE(lists.active_server_changed.notify(std::nullopt));
  records::ActiveServer active;
  active.node.name = "jp1";
  ASSERT_TRUE(lists.active_server_changed.notify(active));
  ASSERT_TRUE(lists.started_changed.notify(true));  // nobody listens: fine
  // The vector is read without waiting, so notify must have run its listeners by the time it
  // returns.
  EXPECT_EQ(*seen, (std::vector<std::string>{"direct", "jp1 -2", "no server", "jp1"}));
}

}  // namespace
}  // namespace app::core::hybrid
