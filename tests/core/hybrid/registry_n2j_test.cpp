/*
 * Checks calls from native code to the page. n2j_call takes the next id, sends a native_interface
 * event and, if a callback was given, keeps it until on_n2j_callback brings the answer with that
 * id. A waiting callback is settled once: by the answer, by a failure to send or by the
 * replacement of the page. Ids rise from 1 within a registry and are not reused after a failure or
 * a new page, so an old answer cannot reach a newer call.
 */
#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/hybrid/registry.h"
#include "support/recording_event_sink.h"

namespace app::core::hybrid {
namespace {

using support::RecordedEvent;
using support::RecordingEventSink;

// Relies on the id being the first field. stoull stops at the first character that is no digit, so
// {"callbackId":12,"name":... gives 12.
std::uint64_t id_of(const std::string& payload) {
  const std::string prefix = "{\"callbackId\":";
  EXPECT_EQ(payload.rfind(prefix, 0), 0U) << payload;
  return std::stoull(payload.substr(prefix.size()));
}

// A new registry for each test, which is why the tests can count on the first id being 1.
struct N2jCall : ::testing::Test {
  std::shared_ptr<RecordingEventSink> sink = std::make_shared<RecordingEventSink>();
  std::shared_ptr<NativeMethodRegistry> registry = NativeMethodRegistry::create(sink);
};

TEST_F(N2jCall, NumbersCallsFromOneAndWritesEveryParameterKind) {
  // Calls with and without a callback draw from the same numbering. A missing parameter is written
  // as null here, whereas answers to the page leave the field out.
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
  sink->fail_with("window gone");
  std::vector<NativeOutcome> outcomes;
  // The callback runs before n2j_call returns, as the size check below expects without waiting.
  registry->n2j_call("app::a", std::nullopt, [&](NativeOutcome o) { outcomes.push_back(std::move(o)); });
  registry->n2j_call("app::b", std::nullopt);  // no callback: nothing to tell, nothing breaks
  ASSERT_EQ(outcomes.size(), 1U);
  EXPECT_EQ(outcomes[0].error(), "window gone");
  sink->fail_with(std::nullopt);
  registry->n2j_call("app::c", std::nullopt);
  ASSERT_EQ(sink->events().size(), 1U);
  // The two failed calls used up ids 1 and 2.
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
        // Odd values of i pass a callback and even ones do not, so both kinds of call compete for
        // ids.
        registry->n2j_call("app::t" + std::to_string(t), HybridValue::number(i),
                           i % 2 ? N2jCallback([](NativeOutcome) {}) : N2jCallback());
      }
    });
  }
  for (auto& thread : pool) thread.join();
  const auto events = sink->events();
  ASSERT_EQ(events.size(), static_cast<std::size_t>(threads * calls));
  for (std::size_t i = 0; i < events.size(); ++i) {
    // The event at index i must carry id i + 1. Taking an id and sending the event therefore has
    // to be one step: if two threads took 7 and 8 and the second sent first, index 6 would hold 8.
    ASSERT_EQ(id_of(events[i].payload), i + 1) << events[i].payload;
  }
}

TEST_F(N2jCall, AReloadFailsTheCallsStillWaitingOnTheEarlierPage) {
  std::vector<std::string> settled;
  for (const auto* name : {"app::a", "app::b"}) {
    registry->n2j_call(name, std::nullopt, [&, name](NativeOutcome o) {
      settled.push_back(std::string(name) + ": " + (o ? "answered" : o.error()));
      // A callback may call the page again: it runs with no lock held.
      if (settled.size() == 1) registry->n2j_call("app::again", std::nullopt);
    });
  }
  // Both waiting calls fail before this returns, in the order they were made.
  ASSERT_TRUE(registry->page_replaced(1));
  EXPECT_EQ(settled, (std::vector<std::string>{"app::a: page reloaded before answering",
                                               "app::b: page reloaded before answering"}));
  // Ids keep counting: the new page never sees an id the earlier one had.
  ASSERT_EQ(sink->events().size(), 3U);
  // The first two calls had ids 1 and 2; the one made from inside the callback gets 3.
  EXPECT_EQ(id_of(sink->events()[2].payload), 3U);
  // Nobody is left waiting: a and b were settled by the first replacement, and app::again has no
  // callback.
  ASSERT_TRUE(registry->page_replaced(2));
  EXPECT_EQ(settled.size(), 2U);

  // A page whose renderer died says so to the calls that waited on it.
  registry->n2j_call("app::c", std::nullopt,
                     [&](NativeOutcome o) { settled.push_back("app::c: " + (o ? "answered" : o.error())); });
  // The second argument takes the place of the default reason, "page reloaded before answering".
  ASSERT_TRUE(registry->page_replaced(3, renderer_ended_text));
  EXPECT_EQ(settled.back(), "app::c: the page's renderer process ended before answering");
}

TEST_F(N2jCall, ThePagesAnswerSettlesTheWaitingCallOnce) {
  struct Case {
    std::string answer;  // %ID% is the call's id
    std::string outcome;
  };
  // An object's explicit null is a wrong type, but in the array form null is how a value is left
  // out. An error wins over data sent with it, and an empty error text still counts as a failure.
  // Arrays and objects are refused with their JSON in the message.
  const std::vector<Case> cases{
      {R"({"callbackId":%ID%,"data":"ok"})", "Some(String(\"ok\"))"},
      {R"({"callbackId":%ID%,"data":12})", "Some(Number(12.0))"},
      {R"({"callbackId":%ID%,"data":false})", "Some(Boolean(false))"},
      {R"({"callbackId":%ID%})", "None"},
      {R"({"callbackId":%ID%,"data":null})", "failure: Wrong data type null"},
      {R"([%ID%,null,null])", "None"},  // the array form leaves a value out by null
      {R"({"callbackId":%ID%,"data":"ok","error":"bad"})", "failure: bad"},
      {R"({"callbackId":%ID%,"error":""})", "failure: "},
      {R"({"callbackId":%ID%,"data":[1,"a"]})", "failure: Wrong data type [1,\"a\"]"},
      {R"({"callbackId":%ID%,"data":{"a":{}}})", "failure: Wrong data type {\"a\":{}}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    std::vector<std::string> outcomes;
    registry->n2j_call("app::q", std::nullopt, [&](NativeOutcome o) {
      outcomes.push_back(o ? debug_text(*o) : "failure: " + o.error());
    });
    // The event sent last belongs to the call just made. Ids go on rising over the cases, so each
    // answer has to be built for its own call.
    const auto id = id_of(sink->events().back().payload);
    auto answer = c.answer;
    // The 4 is the length of %ID%.
    answer.replace(answer.find("%ID%"), 4, std::to_string(id));
    ASSERT_TRUE(registry->on_n2j_callback(answer));
    ASSERT_TRUE(registry->on_n2j_callback(answer));  // a second answer finds nobody waiting
    EXPECT_EQ(outcomes, std::vector<std::string>{c.outcome});
  }
}

TEST_F(N2jCall, AnswersNobodyWaitsForAreDroppedAndUnreadableOnesFail) {
  registry->n2j_call("app::no_callback", std::nullopt);
  // Call 1 was made without a callback and 999 was never made. Both answers are readable, so the
  // command succeeds although nobody receives them.
  EXPECT_TRUE(registry->on_n2j_callback(R"({"callbackId":1,"data":1})"));
  EXPECT_TRUE(registry->on_n2j_callback(R"({"callbackId":999})"));
  // Unreadable means broken JSON, a missing or negative id, or an error that is not text. These
  // fail whether or not a call is waiting.
  for (const auto* wrapper : {"", "{", R"({"data":1})", R"({"callbackId":-3})", R"({"callbackId":1,"error":5})"}) {
    SCOPED_TRACE(wrapper);
    EXPECT_FALSE(registry->on_n2j_callback(wrapper));
  }
  // The wrapper is 10 characters long, and the column is that of its closing brace.
  EXPECT_EQ(registry->on_n2j_callback(R"({"data":1})").error(), "missing field `callbackId` at line 1 column 10");
}

TEST_F(N2jCall, ACallbackMayCallThePageAgain) {
  std::optional<NativeOutcome> second;
  // The inner call is made while the answer to the outer one is being delivered. The registry must
  // hold no lock at that point, or taking the next id would block.
  registry->n2j_call("app::first", std::nullopt, [&](NativeOutcome) {
    registry->n2j_call("app::second", std::nullopt, [&](NativeOutcome o) { second = std::move(o); });
  });
  ASSERT_TRUE(registry->on_n2j_callback(R"({"callbackId":1,"data":true})"));
  ASSERT_EQ(sink->events().size(), 2U);
  EXPECT_EQ(id_of(sink->events()[1].payload), 2U);
  ASSERT_TRUE(registry->on_n2j_callback(R"({"callbackId":2,"data":"x"})"));
  // Checks two layers: that the second callback ran at all, and that its outcome is no failure.
  // Only then may the value be read through both.
  ASSERT_TRUE(second && *second);
  EXPECT_EQ(**second, HybridValue::string("x"));
}

}  // namespace
}  // namespace app::core::hybrid
