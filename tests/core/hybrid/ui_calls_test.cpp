/*
 * Checks the JSON events that calls into the UI are sent as, and how their answers come back. A
 * recording sink takes the place of the UI, and the registry writes each call to it. Replies are
 * fed in by hand through on_n2j_callback and find their call by callbackId, which counts up from 1
 * in each new registry.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/hybrid/ui_calls.h"
#include "support/recording_event_sink.h"

namespace app::core::hybrid {
namespace {

using support::RecordedEvent;
using support::RecordingEventSink;

struct UiCalls : ::testing::Test {
  std::shared_ptr<RecordingEventSink> sink = std::make_shared<RecordingEventSink>();
  std::shared_ptr<NativeMethodRegistry> registry = NativeMethodRegistry::create(sink);
  std::vector<std::string> done;

  CallDone record() {
    // Flattens each result to one string, so outcomes and their order compare as a single vector.
    return [this](std::expected<void, std::string> r) { done.push_back(r ? "ok" : "failed: " + r.error()); };
  }
  static RecordedEvent call(std::string payload) { return {"native_interface", std::move(payload)}; }
};

TEST_F(UiCalls, StartRunningIsSentOnlyWhenTheCoreStarted) {
  notify_start_running(false, *registry);
  EXPECT_TRUE(sink->events().empty());
  notify_start_running(true, *registry);
  EXPECT_EQ(sink->events(), std::vector<RecordedEvent>{call(
                                R"({"callbackId":1,"name":"app::event::clash::startRunning","param":null})")});
}

TEST_F(UiCalls, TheTraysCallsCarryTheirParametersAndReportOnlySuccessOrFailure) {
  set_enable_tun(false, record(), *registry);
  delay_test_all(record(), *registry);
  const records::ServerNode node{std::nullopt, "Tokyo 1", "jp1", records::NodeStatus::available, std::nullopt};
  // This param is JSON text inside a JSON string, so the quote in J"P is escaped twice: \" in the
  // inner text, then \\\" in the outer one.
  active_server(node, "J\"P", record(), *registry);
  // A null callback is allowed: the call is still sent and takes the next id, 4.
  set_enable_tun(true, nullptr, *registry);
  EXPECT_EQ(sink->events(),
            (std::vector<RecordedEvent>{
                call(R"({"callbackId":1,"name":"app::clash::setEnableTun","param":false})"),
                call(R"({"callbackId":2,"name":"app::core::delayTestAll","param":null})"),
                call(R"({"callbackId":3,"name":"app::server::activeServer","param":"{\"node\":{\"nationName\":null,\"displayName\":\"Tokyo 1\",\"name\":\"jp1\",\"status\":2,\"delay\":null},\"labelCode\":\"J\\\"P\"}"})"),
                call(R"({"callbackId":4,"name":"app::clash::setEnableTun","param":true})"),
            }));
  ASSERT_TRUE(registry->on_n2j_callback(R"({"callbackId":1,"data":[1,2]})"));  // not a bridge value
  ASSERT_TRUE(registry->on_n2j_callback(R"({"callbackId":2})"));
  ASSERT_TRUE(registry->on_n2j_callback(R"({"callbackId":3,"error":"no such server"})"));
  EXPECT_EQ(done, (std::vector<std::string>{"failed: Wrong data type [1,2]", "ok", "failed: no such server"}));
}

}  // namespace
}  // namespace app::core::hybrid
