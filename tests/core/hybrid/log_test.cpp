// What the bridge writes to the log: calls by id and name, never their parameters.
#include <algorithm>
#include <mutex>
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

struct BridgeLog : ::testing::Test {
  std::ostringstream lines;
  std::shared_ptr<spdlog::sinks::ostream_sink_mt> capture = std::make_shared<spdlog::sinks::ostream_sink_mt>(lines);
  std::shared_ptr<spdlog::logger> logger = runtime::logger("app::core::hybrid");
  std::shared_ptr<support::RecordingEventSink> sink = std::make_shared<support::RecordingEventSink>();
  std::shared_ptr<NativeMethodRegistry> registry = NativeMethodRegistry::create(sink);

  void SetUp() override {
    capture->set_pattern("%l %v");
    logger->sinks().push_back(capture);
  }
  void TearDown() override { std::erase(logger->sinks(), capture); }
};

TEST_F(BridgeLog, CallsAreLoggedByIdAndNameOnly) {
  ASSERT_TRUE(registry->register_native_method(
      "native::core::log::uploadLogs",
      [](NativeValue, ProgressCallback) -> HandlerResult { return std::unexpected(std::string("offline")); }));
  ASSERT_TRUE(registry->on_j2n(
      R"({"callbackId":4,"name":"native::core::log::uploadLogs","param":"{\"url\":\"u\",\"token\":\"s3cret\",\"key\":\"k\"}"})"));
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
                           {.pause = std::chrono::milliseconds(100), .longest = std::chrono::seconds(60)});
  int calls = 0;
  ASSERT_TRUE(registry->register_native_method(
      "native::core::net::delayTest", [&calls](NativeValue, ProgressCallback) -> HandlerResult {
        if (++calls % 2 == 0) return std::unexpected(std::string("Core not running"));
        return HandlerReply::immediate(HybridValue::number(5));
      }));
  for (int id = 1; id <= 1000; ++id) {
    ASSERT_TRUE(registry->on_j2n(
        R"({"callbackId":)" + std::to_string(id) + R"(,"name":"native::core::net::delayTest","param":"x"})"));
  }
  registry->n2j_call("app::core::getNodeDelay", HybridValue::string("A"), [](NativeOutcome) {});
  ASSERT_TRUE(registry->on_n2j_callback(R"({"callbackId":1,"data":12})"));
  const auto counted = [&] {
    std::vector<std::string> written;
    for (const auto& line : log.lines()) written.push_back(line.substr(0, line.find(" in ")));
    std::ranges::sort(written);
    return written;
  };
  ASSERT_TRUE(support::eventually([&] { return counted().size() >= 3; }));
  EXPECT_EQ(counted(), (std::vector<std::string>{
                           "error on_j2n_callback_error name: native::core::net::delayTest, callback_id: 2, error: "
                           "Core not running",
                           "info app::core::getNodeDelay: 1 calls, 1 answered, 0 failed",
                           "info native::core::net::delayTest: 1000 calls, 500 answered, 500 failed",
                       }));
  // Whatever the count, every call was answered.
  const auto events = sink->events();
  EXPECT_EQ(std::ranges::count_if(events, [](const auto& sent) { return sent.event == "js_callback"; }), 1000);
}

}  // namespace
}  // namespace app::core::hybrid
