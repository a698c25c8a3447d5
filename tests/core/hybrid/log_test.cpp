// What the bridge writes to the log: calls by id and name, never their parameters.
#include <algorithm>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include "core/hybrid/registry.h"
#include "support/eventually.h"
#include "support/log_capture.h"
#include "support/recording_event_sink.h"
#include "runtime/logger.h"

namespace app::core::hybrid {
namespace {

// Attaches a text sink to the bridge's logger for the length of one test. The members depend on
// their order: the log sink keeps a reference to lines, and the registry is created with the event
// sink above it.
struct BridgeLog : ::testing::Test {
  std::ostringstream lines;
  std::shared_ptr<spdlog::sinks::ostream_sink_mt> capture = std::make_shared<spdlog::sinks::ostream_sink_mt>(lines);
  std::shared_ptr<spdlog::logger> logger = runtime::logger("app::core::hybrid");
  std::shared_ptr<support::RecordingEventSink> sink = std::make_shared<support::RecordingEventSink>();
  std::shared_ptr<NativeMethodRegistry> registry = NativeMethodRegistry::create(sink);

  void SetUp() override {
    // Level and message only: a time stamp would make the exact comparison of the lines
    // impossible.
    capture->set_pattern("%l %v");
    logger->sinks().push_back(capture);
  }
  // The log sink writes into lines, which ends with the fixture. Left in a logger that lives
  // longer, it would write to a destroyed stream.
  void TearDown() override { std::erase(logger->sinks(), capture); }
};

TEST_F(BridgeLog, CallsAreLoggedByIdAndNameOnly) {
  ASSERT_TRUE(registry->register_native_method(
      "native::core::log::uploadLogs",
      [](NativeValue, ProgressCallback) -> HandlerResult { return std::unexpected(std::string("offline")); }));
  // The parameter is JSON inside a JSON string. Neither its url nor its token may show up in the
  // two lines expected for this call, even though the handler fails and an error is logged.
  ASSERT_TRUE(registry->on_j2n(
      R"({"callbackId":4,"name":"native::core::log::uploadLogs","param":"{\"url\":\"u\",\"token\":\"s3cret\",\"key\":\"k\"}"})"));
  // Calls to the page have their own numbering from 1, unrelated to the page's id 4 above. The
  // parameter stays out of the log, while the data of the answer below is written to it.
  registry->n2j_call("app::server::activeServer", HybridValue::string("password=hunter2"), [](NativeOutcome) {});
  ASSERT_TRUE(registry->on_n2j_callback(R"({"callbackId":1,"data":"done"})"));
  EXPECT_EQ(lines.str(),
            "info on_j2n wrapper: CallWrapper { callback_id: 4, name: \"native::core::log::uploadLogs\" }\n"
            "error on_j2n_callback_error name: native::core::log::uploadLogs, callback_id: 4, error: offline\n"
            "info n2j wrapper: CallWrapper { callback_id: 1, name: \"app::server::activeServer\" }\n"
            "info on_n2j_callback wrapper: DataWrapper { callback_id: 1, data: Some(String(\"done\")), error: None }\n");
}

// A round of delay tests calls once per node: thousands of calls write a few lines, not a few per call.
TEST(BridgeTally, CallsOfTalliedMethodsAreCountedInOneLineOnceTheyPause) {
  support::LogCapture log("app::core::hybrid");
  const auto sink = std::make_shared<support::RecordingEventSink>();
  const auto registry = NativeMethodRegistry::create(sink);
  registry->tally_calls_of({"native::core::net::delayTest", "app::core::getNodeDelay"},
                           {.pause = std::chrono::milliseconds(300), .longest = std::chrono::seconds(60)});
  // A plain int is enough, because on_j2n has run the handler by the time it returns.
  int calls = 0;
  ASSERT_TRUE(registry->register_native_method(
      "native::core::net::delayTest", [&calls](NativeValue, ProgressCallback) -> HandlerResult {
        // Even calls fail and odd ones answer, so 1000 calls give 500 of each.
        if (++calls % 2 == 0) return std::unexpected(std::string("Core not running"));
        return HandlerReply::immediate(HybridValue::number(5));
      }));
  for (int id = 1; id <= 1000; ++id) {
    ASSERT_TRUE(registry->on_j2n(
        R"({"callbackId":)" + std::to_string(id) + R"(,"name":"native::core::net::delayTest","param":"x"})"));
  }
  // The tally covers calls in the other direction too: this one, answered below, must produce its
  // own line with one call and one answer.
  registry->n2j_call("app::core::getNodeDelay", HybridValue::string("A"), [](NativeOutcome) {});
  ASSERT_TRUE(registry->on_n2j_callback(R"({"callbackId":1,"data":12})"));

  // A machine slow enough to pause within the calls splits them into bursts: each has its count
  // and its first failure, and together they count every call.
  struct Counted {
    std::uint64_t calls = 0, answered = 0, failed = 0;
    std::size_t bursts = 0, failures_written = 0;
    std::vector<std::string> others;
  };
  // Reads the whole capture again and starts from zero each time, so polling it does not count a
  // burst twice.
  const auto counted = [&] {
    Counted total;
    const std::regex count(R"(info native::core::net::delayTest: (\d+) calls, (\d+) answered, (\d+) failed in .* s)");
    for (const auto& line : log.lines()) {
      std::smatch found;
      if (std::regex_match(line, found, count)) {
        total.calls += std::stoull(found[1]);
        total.answered += std::stoull(found[2]);
        total.failed += std::stoull(found[3]);
        ++total.bursts;
      } else if (line.starts_with("error on_j2n_callback_error name: native::core::net::delayTest, callback_id: ") &&
                 line.ends_with(", error: Core not running")) {
        ++total.failures_written;
      } else {
        // The text from " in " on holds the duration, which differs between runs. Lines matching
        // neither form above land here as well, so an unexpected line for a single call makes the
        // comparison of others fail.
        total.others.push_back(line.substr(0, line.find(" in ")));
      }
    }
    return total;
  };
  // A count is written only after the calls pause, so both tallies have to be waited for. The sum
  // reaches 1000 only when the last burst has been written.
  ASSERT_TRUE(support::eventually([&] {
    const auto total = counted();
    return total.calls == 1000 && !total.others.empty();
  }));
  const auto total = counted();
  EXPECT_EQ(total.answered, 500U);
  EXPECT_EQ(total.failed, 500U);
  // One failure is written per burst: if all calls fall into one burst, 500 failures leave a
  // single error line.
  EXPECT_EQ(total.failures_written, total.bursts);
  EXPECT_EQ(total.others, std::vector<std::string>{"info app::core::getNodeDelay: 1 calls, 1 answered, 0 failed"});
  // Whatever the count, every call was answered.
  const auto events = sink->events();
  // Tallying shortens the log only; the page still gets one js_callback event for each of its 1000
  // calls.
  EXPECT_EQ(std::ranges::count_if(events, [](const auto& sent) { return sent.event == "js_callback"; }), 1000);
}

}  // namespace
}  // namespace app::core::hybrid
