#pragma once
// A tray wired to doubles: a recording tray icon, a bridge whose page calls
// are recorded and answered by the test, its own listener lists, traffic
// monitor and settings file.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "clash/traffic.h"
#include "core/hybrid/event_listeners.h"
#include "core/hybrid/registry.h"
#include "core/tray/tray.h"
#include "enhance/setting.h"
#include "support/recording_event_sink.h"
#include "records/json.h"
#include "records/wrappers.h"
#include "support/recording_tray_port.h"
#include "support/temp_dir.h"

namespace app::core::tray::fixture {

// One page call as the page received it.
struct PageCall {
  std::uint64_t id = 0;
  std::string name;
  std::string param;  // the JSON text of the parameter, "null" for none
  friend bool operator==(const PageCall&, const PageCall&) = default;
  friend void PrintTo(const PageCall& c, std::ostream* out) { *out << c.id << " " << c.name << " " << c.param; }
};

struct TrayFixture : ::testing::Test {
  app::support::TempDir dir;
  std::shared_ptr<app::support::RecordingEventSink> sink = std::make_shared<app::support::RecordingEventSink>();
  std::shared_ptr<hybrid::NativeMethodRegistry> registry = hybrid::NativeMethodRegistry::create(sink);
  hybrid::HybridEventListeners listeners;
  std::shared_ptr<clash::traffic::TrafficMonitor> traffic = std::make_shared<clash::traffic::TrafficMonitor>(
      []() -> std::expected<std::string, std::string> { return std::unexpected(std::string("no core")); },
      clash::traffic::TrafficMonitor::Settings{});
  enhance::setting::SettingManager settings{dir.path() / "setting.yaml"};
  std::shared_ptr<app::support::RecordingTrayPort> port = std::make_shared<app::support::RecordingTrayPort>();
  std::vector<std::string> actions;
  std::expected<void, std::string> toggle_result;
  std::shared_ptr<Tray> tray = Tray::create({
      .port = port,
      .registry = registry.get(),
      .listeners = &listeners,
      .traffic = traffic,
      .settings = &settings,
      .show_main_window = [this] { actions.push_back("show main window"); },
      .toggle_auto_launch =
          [this] {
            actions.push_back("toggle auto launch");
            return toggle_result;
          },
      .tell_user = [this](const std::string& text) { actions.push_back("tell: " + text); },
      .quit = [this] { actions.push_back("quit"); },
  });
  std::size_t seen_ = 0;

  // Every page call since the last look.
  std::vector<PageCall> page_calls() {
    std::vector<PageCall> calls;
    const auto events = sink->events();
    for (; seen_ < events.size(); ++seen_) {
      auto call = records::from_json<records::CallWrapper>(events[seen_].payload);
      if (!call) ADD_FAILURE() << call.error();
      else
        calls.push_back({call->callback_id, call->name, call->param ? records::to_json(*call->param) : "null"});
    }
    return calls;
  }

  // The page answers call id with a value (JSON text), none ("" leaves data out) or an error.
  void answer(std::uint64_t id, const std::string& data) {
    const std::string wrapper = "{\"callbackId\":" + std::to_string(id) + (data.empty() ? "" : ",\"data\":" + data) + "}";
    ASSERT_TRUE(registry->on_n2j_callback(wrapper));
  }
  void answer_error(std::uint64_t id, const std::string& error) {
    ASSERT_TRUE(registry->on_n2j_callback("{\"callbackId\":" + std::to_string(id) + ",\"error\":" +
                                          records::to_json(error) + "}"));
  }
};

// A server list: labels of nodes named by their display names ("jp1" shows "jp1 name").
inline records::Label label(std::string code, std::vector<std::string> node_names, std::int64_t filter_id = 1) {
  records::Filter filter{filter_id, "all", {}};
  for (auto& name : node_names)
    filter.nodes.push_back({std::nullopt, name + " name", name, records::NodeStatus::available, std::nullopt});
  return {code, code + " label", std::nullopt, std::nullopt, {filter}};
}

}  // namespace app::core::tray::fixture
