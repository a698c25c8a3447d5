/*
 * Exercises calls from native code to the page: the registry numbers each call, emits it through
 * the sink as a "native_interface" event, and keeps the callback until an outcome settles it. No
 * page answers here, so outcomes come from a failing sink, a missing sink or a reload. The fixture
 * gives each test a fresh registry and recording sink, which is why ids start at 1 and the
 * recorded events can be compared from the beginning.
 */
#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/hybrid/registry.h"
#include "hybrid/recording_event_sink.h"

namespace app::core::hybrid {
namespace {

using testing::RecordedEvent;
using testing::RecordingEventSink;

// Reads the id that must open the payload. std::stoull stops at the first character that is not a
// digit, so the rest of the JSON needs no parsing.
std::uint64_t id_of(const std::string& payload) {
  const std::string prefix = "{\"callbackId\":";
  EXPECT_EQ(payload.rfind(prefix, 0), 0U) << payload;
  return std::stoull(payload.substr(prefix.size()));
}

struct N2jCall : ::testing::Test {
  std::shared_ptr<RecordingEventSink> sink = std::make_shared<RecordingEventSink>();
  std::shared_ptr<NativeMethodRegistry> registry = NativeMethodRegistry::create(sink);
};

TEST_F(N2jCall, NumbersCallsFromOneAndWritesEveryParameterKind) {
  registry->n2j_call("app::server::getServers", std::nullopt);
  registry->n2j_call("app::clash::feat::setMode", HybridValue::string("rule"), [](NativeOutcome) {});
  registry->n2j_call("app::clash::setEnableTun", HybridValue::boolean(false));
  registry->n2j_call("app::core::getNodeDelay", HybridValue::number(1500));
  registry->n2j_call("app::x", HybridValue::string("q\"\\\n"));
  EXPECT_EQ(sink->events(),
            (std::vector<RecordedEvent>{
                {"native_interface", R"({"callbackId":1,"name":"app::server::getServers","param":null})"},
                {"native_interface", R"({"callbackId":2,"name":"app::clash::feat::setMode","param":"rule"})"},
                {"native_interface", R"({"callbackId":3,"name":"app::clash::setEnableTun","param":false})"},
                {"native_interface", R"({"callbackId":4,"name":"app::core::getNodeDelay","param":1500.0})"},
                {"native_interface", R"({"callbackId":5,"name":"app::x","param":"q\"\\\n"})"},
            }));
}

TEST_F(N2jCall, AFailedEmissionSettlesTheCallWithTheFailureAndStillUsesTheId) {
  // The sink keeps failing until it is given std::nullopt. Failed emissions leave no event behind,
  // so the two calls made meanwhile use up ids 1 and 2, and the single recorded event carries 3.
  sink->fail_with("window gone");
  std::vector<NativeOutcome> outcomes;
  registry->n2j_call("app::a", std::nullopt, [&](NativeOutcome o) { outcomes.push_back(std::move(o)); });
  registry->n2j_call("app::b", std::nullopt);  // no callback: nothing to tell, nothing breaks
  ASSERT_EQ(outcomes.size(), 1U);
  EXPECT_EQ(outcomes[0].error(), "window gone");
  sink->fail_with(std::nullopt);
  registry->n2j_call("app::c", std::nullopt);
  ASSERT_EQ(sink->events().size(), 1U);
  EXPECT_EQ(id_of(sink->events()[0].payload), 3U);
}

TEST_F(N2jCall, WithoutASinkTheCallFailsInsteadOfEndingTheProcess) {
  auto bare = NativeMethodRegistry::create();
  std::optional<NativeOutcome> outcome;
  bare->n2j_call("app::a", std::nullopt, [&](NativeOutcome o) { outcome = std::move(o); });
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->error(), "no event sink installed: native_interface not sent");
}

TEST_F(N2jCall, EightThreadsGetUniqueIdsEmittedInIdOrder) {
  constexpr int threads = 8;
  constexpr int calls = 1000;
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      for (int i = 0; i < calls; ++i) {
        // Odd rounds pass a callback and even ones an empty N2jCallback, so both kinds of call
        // compete for ids.
        registry->n2j_call("app::t" + std::to_string(t), HybridValue::number(i),
                           i % 2 ? N2jCallback([](NativeOutcome) {}) : N2jCallback());
      }
    });
  }
  for (auto& thread : pool) thread.join();
  const auto events = sink->events();
  ASSERT_EQ(events.size(), static_cast<std::size_t>(threads * calls));
  for (std::size_t i = 0; i < events.size(); ++i) {
    // Position i must hold id i + 1 over all 8000 events. This rules out duplicates and gaps, and
    // also an id taken by one thread but emitted after a higher one from another.
    ASSERT_EQ(id_of(events[i].payload), i + 1) << events[i].payload;
  }
}

TEST_F(N2jCall, AReloadFailsTheCallsStillWaitingOnTheEarlierPage) {
  std::vector<std::string> settled;
  for (const auto* name : {"app::a", "app::b"}) {
    // The name is captured by value because the loop variable changes, while the results go to the
    // shared vector.
    registry->n2j_call(name, std::nullopt, [&, name](NativeOutcome o) {
      settled.push_back(std::string(name) + ": " + (o ? "answered" : o.error()));
      // A callback may call the page again: it runs with no lock held.
      if (settled.size() == 1) registry->n2j_call("app::again", std::nullopt);
    });
  }
  ASSERT_TRUE(registry->page_reloaded());
  EXPECT_EQ(settled, (std::vector<std::string>{"app::a: page reloaded before answering",
                                               "app::b: page reloaded before answering"}));
  // Ids keep counting: the new page never sees an id the earlier one had.
  ASSERT_EQ(sink->events().size(), 3U);
  // The first callback made a call during the reload, so the events are app::a, app::b and
  // app::again with ids 1, 2 and 3.
  EXPECT_EQ(id_of(sink->events()[2].payload), 3U);
  // The earlier calls were settled once and must not be settled again, and app::again has no
  // callback to report to, so the count stays at 2.
  ASSERT_TRUE(registry->page_reloaded());
  EXPECT_EQ(settled.size(), 2U);
}

}  // namespace
}  // namespace app::core::hybrid
