/*
 * Checks calls from the page to native code. on_j2n reads a wrapper, finds the handler by name and
 * sends the answer through the recording sink as a js_callback event; progress goes out as
 * js_progress. Immediate answers are sent before on_j2n returns, so failing to send one fails the
 * command, while tasks answer later from the worker pool and the tests must wait for their events.
 * Replacing the page cuts earlier calls off from the sink.
 */
#include <chrono>
#include <atomic>
#include <memory>
#include <thread>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/hybrid/registry.h"
#include "support/recording_event_sink.h"
#include "runtime/pools.h"

namespace app::core::hybrid {
namespace {

using namespace std::chrono_literals;
using support::RecordedEvent;
using support::RecordingEventSink;

// The outcome is taken by value so that it lives in the coroutine's frame: the task runs after the
// handler that created it has returned.
NativeTask answer_later(NativeOutcome outcome) { co_return outcome; }

// Sends three events for one call: a progress with text, a progress without a value, which is
// written with no progress field, and then the answer.
NativeTask report_then_answer(ProgressCallback progress) {
  progress(HybridValue::string(R"({"loaded":0,"total":null})"));
  progress(std::nullopt);
  co_return HybridValue::boolean(true);
}

// The co_return is not reached, but it makes this function a coroutine. Without it the exception
// would leave the handler itself, which is the case native::throw already covers, and not the
// running task.
NativeTask throw_later() {
  throw std::runtime_error("task broke");
  co_return std::nullopt;
}

using Gate = std::shared_ptr<std::atomic<bool>>;

// Waits until the gate opens (at most 5 s), then answers.
NativeTask answer_after(Gate gate) {
  runtime::asio::steady_timer timer(co_await runtime::asio::this_coro::executor);
  // Awaiting a timer gives the pool's thread back between checks, where a blocking wait would hold
  // it. After 5000 rounds the task answers even if the gate is still closed, so a test that stops
  // early does not leave it running for good.
  for (int i = 0; i < 5000 && !gate->load(); ++i) {
    timer.expires_after(1ms);
    co_await timer.async_wait(runtime::asio::use_awaitable);
  }
  co_return HybridValue::string("late");
}

// Each test gets a new sink and registry, so no events or page changes carry over. SetUp registers
// one handler for each way a call can end: with a value, a failure, an exception, a task, progress
// or no answer.
struct J2nCall : ::testing::Test {
  std::shared_ptr<RecordingEventSink> sink = std::make_shared<RecordingEventSink>();
  std::shared_ptr<NativeMethodRegistry> registry = NativeMethodRegistry::create(sink);
  std::vector<NativeValue> params;  // what the handlers were called with
  // Progress callbacks kept beyond their call, so that a test can use one after the call was
  // answered and its page replaced.
  std::vector<ProgressCallback> kept_progress;

  void SetUp() override {
    add("native::echo", [this](NativeValue param, ProgressCallback) -> HandlerResult {
      // The copy has to come before the move below, which would otherwise leave an emptied value
      // to record.
      params.push_back(param);
      return HandlerReply::immediate(std::move(param));
    });
    add("native::fail", [](NativeValue, ProgressCallback) -> HandlerResult {
      return std::unexpected(std::string("it broke"));
    });
    add("native::throw", [](NativeValue, ProgressCallback) -> HandlerResult {
      throw std::runtime_error("handler broke");
    });
    add("native::number", [](NativeValue, ProgressCallback) -> HandlerResult {
      return HandlerReply::immediate(HybridValue::number(1500));
    });
    add("native::task", [](NativeValue param, ProgressCallback) -> HandlerResult {
      return HandlerReply::task(answer_later(std::move(param)));
    });
    add("native::task_fail", [](NativeValue, ProgressCallback) -> HandlerResult {
      return HandlerReply::task(answer_later(std::unexpected(std::string("task failed"))));
    });
    add("native::task_throw", [](NativeValue, ProgressCallback) -> HandlerResult {
      return HandlerReply::task(throw_later());
    });
    add("native::progress", [](NativeValue, ProgressCallback progress) -> HandlerResult {
      return HandlerReply::task(report_then_answer(std::move(progress)));
    });
    // Sends no event at all, unlike an immediate answer without a value, which still sends the
    // call's id.
    add("native::ends_process", [](NativeValue, ProgressCallback) -> HandlerResult {
      return HandlerReply::unanswered();
    });
    add("native::keep_progress", [this](NativeValue, ProgressCallback progress) -> HandlerResult {
      kept_progress.push_back(std::move(progress));
      return HandlerReply::immediate();
    });
  }

  void add(std::string name, NativeHandler handler) {
    // A failed assertion leaves only this helper, not the test that called it.
    ASSERT_TRUE(registry->register_native_method(std::move(name), std::move(handler)));
  }

  static RecordedEvent callback(std::string payload) { return {"js_callback", std::move(payload)}; }
  static RecordedEvent progress(std::string payload) { return {"js_progress", std::move(payload)}; }
};

TEST_F(J2nCall, ImmediateAnswersAndTheirPayloads) {
  struct Case {
    std::string wrapper;
    std::vector<RecordedEvent> events;
  };
  // A missing param reaches the handler as no value, and an answer without a value has no data
  // field. An explicit null is different: like arrays and objects it is refused with "Params
  // error". Numbers are doubles, so 5 comes back as 5.0, while the text "5" stays text. The array
  // form lists id, name and param in that order. The last id is the largest 64-bit unsigned value;
  // passing through a double would change it.
  const std::vector<Case> cases{
      {R"({"callbackId":1,"name":"native::echo"})", {callback(R"({"callbackId":1})")}},
      {R"({"callbackId":2,"name":"native::echo","param":5})", {callback(R"({"callbackId":2,"data":5.0})")}},
      {R"({"callbackId":3,"name":"native::echo","param":"5"})", {callback(R"({"callbackId":3,"data":"5"})")}},
      {R"({"callbackId":4,"name":"native::echo","param":-2.5})", {callback(R"({"callbackId":4,"data":-2.5})")}},
      {R"({"callbackId":5,"name":"native::echo","param":true})", {callback(R"({"callbackId":5,"data":true})")}},
      {R"([6,"native::echo","x"])", {callback(R"({"callbackId":6,"data":"x"})")}},
      {R"({"callbackId":7,"name":"native::echo","param":null})", {callback(R"({"callbackId":7,"error":"Params error"})")}},
      {R"({"callbackId":8,"name":"native::echo","param":[1]})", {callback(R"({"callbackId":8,"error":"Params error"})")}},
      {R"({"callbackId":9,"name":"native::echo","param":{"a":1}})", {callback(R"({"callbackId":9,"error":"Params error"})")}},
      {R"({"callbackId":10,"name":"native::number"})", {callback(R"({"callbackId":10,"data":1500.0})")}},
      {R"({"callbackId":11,"name":"native::missing"})", {callback(R"({"callbackId":11,"error":"Method not found"})")}},
      {R"({"callbackId":12,"name":"native::fail"})", {callback(R"({"callbackId":12,"error":"it broke"})")}},
      {R"({"callbackId":13,"name":"native::throw"})", {callback(R"({"callbackId":13,"error":"handler broke"})")}},
      {R"({"callbackId":14,"name":"native::ends_process"})", {}},
      {R"({"callbackId":18446744073709551615,"name":"native::echo"})",
       {callback(R"({"callbackId":18446744073709551615})")}},
  };
  // Events already checked, so each case compares only what it added. After case 13 this is 13;
  // case 14 sends nothing and leaves it there, and the last case brings it to 14.
  std::size_t seen = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wrapper);
    EXPECT_TRUE(registry->on_j2n(c.wrapper));
    const auto events = sink->events();
    ASSERT_EQ(events.size(), seen + c.events.size());
    EXPECT_EQ(std::vector<RecordedEvent>(events.begin() + static_cast<std::ptrdiff_t>(seen), events.end()), c.events);
    seen = events.size();
  }
  // Only the calls with a representable parameter reached the handler.
  EXPECT_EQ(params, (std::vector<NativeValue>{std::nullopt, HybridValue::number(5), HybridValue::string("5"),
                                              HybridValue::number(-2.5), HybridValue::boolean(true),
                                              HybridValue::string("x"), std::nullopt}));
}

TEST_F(J2nCall, AWrapperThatIsNoCallFailsTheCommandWithTheReadersText) {
  struct Case {
    std::string wrapper;
    // Only the start is compared, so an entry may leave out the rest of the reader's message.
    std::string error_start;
  };
  // Columns count characters from 1: the object without an id is 23 characters long, and the error
  // points at its closing brace. The object form may omit param, but the array form needs all
  // three elements, so two are refused.
  const std::vector<Case> cases{
      {R"({"callbackId":1.5,"name":"native::echo"})", "invalid type: floating point `1.5`, expected "},
      {R"({"callbackId":-1,"name":"native::echo"})", "invalid value: integer `-1`, expected "},
      {R"({"callbackId":"1","name":"native::echo"})", "invalid type: string \"1\", expected "},
      {R"({"name":"native::echo"})", "missing field `callbackId` at line 1 column 23"},
      {R"({"callbackId":1})", "missing field `name` at line 1 column 16"},
      {R"([1,"native::echo"])", "invalid length 2, expected struct CallWrapper with 3 elements at line 1 column 18"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {"not json", "expected ident"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wrapper);
    const auto result = registry->on_j2n(c.wrapper);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().substr(0, c.error_start.size()), c.error_start);
  }
  // Such a wrapper gives no call to answer, so the failure is reported by on_j2n's result alone:
  // no event is sent and no handler runs.
  EXPECT_TRUE(sink->events().empty());
  EXPECT_TRUE(params.empty());
}

TEST_F(J2nCall, AnImmediateAnswerThatCannotBeSentFailsTheCommand) {
  sink->fail_with("webview closed");
  // A value, an unknown method and a handler's failure are all sent within on_j2n, so the sink's
  // error comes back as its result in each case.
  for (const auto* wrapper : {R"({"callbackId":1,"name":"native::echo"})", R"({"callbackId":2,"name":"native::no"})",
                              R"({"callbackId":3,"name":"native::fail"})"}) {
    SCOPED_TRACE(wrapper);
    const auto result = registry->on_j2n(wrapper);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "webview closed");
  }
}

TEST_F(J2nCall, TaskAnswersArriveFromTheWorkerPool) {
  // Each wait names the total number of events so far. Waiting before the next call fixes the
  // order, as tasks in the pool could otherwise overtake each other. The last wait goes from 3 to
  // 6, for two progress events and one answer.
  ASSERT_TRUE(registry->on_j2n(R"({"callbackId":1,"name":"native::task","param":"done"})"));
  ASSERT_TRUE(sink->wait_for(1));
  ASSERT_TRUE(registry->on_j2n(R"({"callbackId":2,"name":"native::task_fail"})"));
  ASSERT_TRUE(sink->wait_for(2));
  ASSERT_TRUE(registry->on_j2n(R"({"callbackId":3,"name":"native::task_throw"})"));
  ASSERT_TRUE(sink->wait_for(3));
  ASSERT_TRUE(registry->on_j2n(R"({"callbackId":4,"name":"native::progress"})"));
  ASSERT_TRUE(sink->wait_for(6));
  EXPECT_EQ(sink->events(), (std::vector<RecordedEvent>{
                                callback(R"({"callbackId":1,"data":"done"})"),
                                callback(R"({"callbackId":2,"error":"task failed"})"),
                                callback(R"({"callbackId":3,"error":"task broke"})"),
                                progress(R"({"callbackId":4,"progress":"{\"loaded\":0,\"total\":null}"})"),
                                progress(R"({"callbackId":4})"),
                                callback(R"({"callbackId":4,"data":true})"),
                            }));
}

TEST_F(J2nCall, ATaskAnswerThatCannotBeSentIsOnlyLogged) {
  sink->fail_with("webview closed");
  // on_j2n returns once the task is started, so it succeeds whatever happens to the answer later.
  EXPECT_TRUE(registry->on_j2n(R"({"callbackId":1,"name":"native::task","param":"done"})"));
  EXPECT_TRUE(registry->on_j2n(R"({"callbackId":2,"name":"native::progress"})"));
  // Leaves the tasks time to try while the sink still fails. If the failure were lifted at once, a
  // late answer could get through and be recorded.
  std::this_thread::sleep_for(100ms);
  sink->fail_with(std::nullopt);
  EXPECT_TRUE(sink->events().empty());
}

TEST_F(J2nCall, AnswersAndProgressOfAnEarlierPageAreDropped) {
  // Keeps call 1 unanswered until its page has been replaced.
  const auto gate = std::make_shared<std::atomic<bool>>(false);
  add("native::slow", [gate](NativeValue, ProgressCallback) -> HandlerResult {
    return HandlerReply::task(answer_after(gate));
  });
  ASSERT_TRUE(registry->on_j2n(R"({"callbackId":1,"name":"native::slow"})"));
  ASSERT_TRUE(registry->on_j2n(R"({"callbackId":2,"name":"native::keep_progress"})"));
  // This one event is the answer to call 2. It must be out before the replacement, since it is
  // expected under page 0.
  ASSERT_TRUE(sink->wait_for(1));
  ASSERT_TRUE(registry->page_replaced(1));

  // The new page numbers its calls from 1 again; the old call 1 must not answer it.
  kept_progress.at(0)(HybridValue::string("old"));
  // The old task now answers "late" under id 1, which the new page is about to use for a call of
  // its own.
  gate->store(true);
  ASSERT_TRUE(registry->on_j2n(R"({"callbackId":1,"name":"native::keep_progress"})"));
  // Index 1 holds the callback of the new page's call; index 0 belongs to the old page and had no
  // effect.
  kept_progress.at(1)(HybridValue::string("new"));
  // A fourth event would be the old page's progress or its late answer. The wait has to run out,
  // because a dropped answer leaves nothing else to wait for.
  EXPECT_FALSE(sink->wait_for(4, 300ms));
  EXPECT_EQ(sink->events(), (std::vector<RecordedEvent>{
                                callback(R"({"callbackId":2})"),
                                callback(R"({"callbackId":1})"),
                                progress(R"({"callbackId":1,"progress":"new"})"),
                            }));
  // Each answer names the page it answers, so the shell can still drop one the window no longer holds.
  EXPECT_EQ(sink->answered_pages(), (std::vector<std::uint64_t>{0, 1, 1}));
}

TEST_F(J2nCall, ALaterRegistrationReplacesTheEarlierOne) {
  add("native::echo", [](NativeValue, ProgressCallback) -> HandlerResult {
    return HandlerReply::immediate(HybridValue::string("replaced"));
  });
  // The first handler would have answered 1.0.
  ASSERT_TRUE(registry->on_j2n(R"({"callbackId":1,"name":"native::echo","param":1})"));
  EXPECT_EQ(sink->events(), (std::vector<RecordedEvent>{callback(R"({"callbackId":1,"data":"replaced"})")}));
}

}  // namespace
}  // namespace app::core::hybrid
