// The native methods that drive the cores, through the dispatcher, against
// the stand-in core as both cores and its loopback nodes: the page's road
// from a configuration to a selected node, a measured delay and a stop.
#include <gtest/gtest.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "clash/core.h"
#include "clash/core_extra.h"
#include "clash/config/manager_extra.h"
#include "clash/resource.h"
#include "clash/rest_api.h"
#include "clash/rest_api_common.h"
#include "clash/rest_api_extra.h"
#include "hybrid/native_methods_fixture.h"
#include "support/eventually.h"
#include "support/standin_peers.h"
#include "support/temp_dir.h"

namespace app::hybrid {
namespace {

using namespace std::chrono_literals;
using fixture::data;
using fixture::error;
using fixture::NativeApp;
using fixture::no_value;
using app::support::eventually;

using native_methods_with_core = fixture::NativeMethods;

// Waits for the core behind a controller to answer, as a core on a busy machine may open its
// controller many seconds after it started.
bool core_answers(const std::expected<clash::rest_api_common::ControllerEndpoint, std::string>& controller) {
  return controller.has_value() && eventually([&] {
    auto reply = clash::rest_api_common::send(*controller, clash::rest_api_common::Method::get, "/configs",
                                              std::nullopt, 1s);
    return reply && reply->status == 200;
  });
}

// The page's request for two loopback nodes, as the text its JSON is carried in.
std::string update_request(app::support::StandinPeers& peers, const std::filesystem::path& rules) {
  const auto target = "http://127.0.0.1:" + std::to_string(peers.port("target")) + "/";
  const auto request =
      R"({"route":2,"enhancedMode":"","enableTun":false,"servers":{"test_url":")" + target +
      R"(","nodes":[{"id":1,"available":true,"name":"A","nation":"JP","type":"http","server":"127.0.0.1","port":)" +
      std::to_string(peers.port("http")) +
      R"(},{"id":2,"available":true,"name":"B","nation":"US","type":"socks5","server":"127.0.0.1","port":)" +
      std::to_string(peers.port("socks")) + R"(}]},"rulePath":)" + records::to_json(rules.string()) +
      R"(,"apiServer":"https://api.service.test/"})";
  return records::to_json(request);
}

TEST_F(native_methods_with_core, ConfigureStartSelectMeasureAndStop) {
  auto& app = NativeApp::get();
  const auto& path = utils::path::Path::global();
  ASSERT_TRUE(clash::init_resources());
  clash::config::manager_extra::init_extra_core();
  app::support::StandinPeers peers;
  ASSERT_NE(peers.port("target"), 0) << "the peers did not start";
  // The extra core answers once its first file is in force.
  ASSERT_TRUE(core_answers(clash::rest_api_extra::extra_controller_base())) << app.log_text();

  // Before a configuration was put in force: false and a warning, never an error.
  std::filesystem::remove(path.clash_config_path);
  EXPECT_EQ(call("native::clash::config::isConfigValid"), data("false"));
  EXPECT_NE(app.log_text().find("WARN [app::hybrid::hybrid] - native::clash::config::isConfigValid error: "),
            std::string::npos);

  const auto rules = path.data_dir / "out.yaml";
  std::ofstream(rules) << "rules:\n- MATCH,PROXY\n";
  EXPECT_EQ(call("native::clash::config::isRuleValid", records::to_json(rules.string())), data("true"));
  EXPECT_EQ(call("native::clash::config::isRuleValid", R"("/nonexistent/rules.yaml")").error.has_value(), true);

  EXPECT_EQ(call("native::clash::config::updateConfig", update_request(peers, rules)), no_value());
  // Route 2 chose the nameservers of every route but 0; the empty enhanced mode left none.
  const auto config = app::support::read_file(path.clash_config_path);
  EXPECT_NE(config.find("8.8.8.4"), std::string::npos) << config;
  EXPECT_EQ(config.find("enhanced-mode"), std::string::npos) << config;
  EXPECT_EQ(call("native::clash::config::isConfigValid"), data("true"));

  EXPECT_EQ(call("native::clash::core::state"), data(R"("{\"wanted\":false,\"running\":false}")"));
  EXPECT_EQ(call("native::clash::core::start"), no_value());
  // A page that loads now learns that the connection is on and its core runs.
  EXPECT_EQ(call("native::clash::core::state"), data(R"("{\"wanted\":true,\"running\":true}")"));
  // The bridge's core-state listener told the page, with no parameter and no answer wanted.
  ASSERT_TRUE(eventually([&] { return !payloads("native_interface").empty(); }));
  EXPECT_EQ(payloads("native_interface").front(),
            R"({"callbackId":1,"name":"app::event::clash::startRunning","param":null})");

  // The page selects once the core answers: the calls below retry for about a second only, and a
  // core on a busy machine may take longer to open its controller.
  ASSERT_TRUE(core_answers(clash::rest_api::controller_base())) << app.log_text();
  EXPECT_EQ(call("native::clash::feat::changeProxy", R"("{\"group\":\"GLOBAL\",\"name\":\"PROXY\"}")"), no_value());
  EXPECT_EQ(call("native::clash::feat::changeProxy", R"("{\"group\":\"PROXY\",\"name\":\"A\"}")"), no_value());
  const auto target = "http://127.0.0.1:" + std::to_string(peers.port("target")) + "/";
  const auto delay = call("native::core::net::delayTest",
                          records::to_json(R"({"name":"A","url":")" + target + R"(","timeout":5000})"));
  ASSERT_TRUE(delay.data.has_value()) << delay.error.value_or("");
  EXPECT_GE(std::stod(*delay.data), 0.0);
  EXPECT_TRUE(delay.data->ends_with(".0"));
  EXPECT_TRUE(call("native::core::net::delayTest", R"("{\"name\":\"nobody\",\"url\":\"\",\"timeout\":500}")")
                  .error.has_value());

  const auto running = call("native::clash::feat::getRunningConfig");
  ASSERT_TRUE(running.data.has_value()) << running.error.value_or("");
  const auto running_text = records::from_json<std::string>(*running.data);
  ASSERT_TRUE(running_text.has_value());
  EXPECT_TRUE(records::from_json<records::JsonValue>(*running_text).has_value()) << *running_text;

  // The dashboard opens with the controller's secret, which stays out of every text the page or the log gets.
  const auto info = core::clash_info();
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(call("native::clash::feat::openDashboard"), no_value());
  const auto port = info->server.substr(info->server.rfind(':') + 1);
  EXPECT_EQ(app.handle->urls(), (std::vector<std::string>{"http://" + info->server + "/ui/#/setup?hostname=127.0.0.1&port=" +
                                                          port + "&secret=" + info->secret}));
  app.handle->refuse_links = true;
  const auto refused = call("native::clash::feat::openDashboard");
  app.handle->refuse_links = false;
  ASSERT_TRUE(refused.error.has_value());
  EXPECT_EQ(refused.error->find(info->secret), std::string::npos);
  EXPECT_NE(refused.error->find("secret=******"), std::string::npos) << *refused.error;
  EXPECT_EQ(app.log_text().find(info->secret), std::string::npos);

  EXPECT_EQ(call("native::clash::core::restartCoreIfRunning"), no_value());
  EXPECT_TRUE(eventually([&] { return payloads("native_interface").size() == 2; }));

  EXPECT_EQ(call("native::clash::core::stop", "true"), no_value());
  EXPECT_EQ(call("native::clash::core::stop"), no_value()) << "no core is running: still no value";
  EXPECT_EQ(call("native::clash::core::restartCoreIfRunning"), no_value());
  EXPECT_EQ(call("native::clash::feat::openDashboard"), error("Core not running"));
  EXPECT_EQ(call("native::clash::feat::changeProxy", R"("{\"group\":\"PROXY\",\"name\":\"B\"}")"),
            error("Core not running"));
  EXPECT_EQ(payloads("native_interface").size(), 2U) << "a stop tells the page nothing";
  clash::CoreExtraManager::global().stop_at_exit();
}

}  // namespace
}  // namespace app::hybrid
