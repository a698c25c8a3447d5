// What the bridge writes to the log: calls by id and name, never their parameters.
#include <mutex>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include "core/hybrid/registry.h"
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

}  // namespace
}  // namespace app::core::hybrid
