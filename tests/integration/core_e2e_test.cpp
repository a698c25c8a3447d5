// The proxy end to end without a page: the configuration from the page's
// request text, the stand-in core as both cores, two upstream nodes and a
// target on loopback, traffic through the mixed port, a delay test through
// the extra core, recovery after the core is killed.
#include <signal.h>

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <thread>

#include "runtime/asio.h"

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "clash/config/manager.h"
#include "clash/config/manager_extra.h"
#include "clash/core.h"
#include "clash/core_extra.h"
#include "clash/resource.h"
#include "clash/rest_api.h"
#include "clash/rest_api_extra.h"
#include "clash/traffic.h"
#include "platform/process.h"
#include "records/json.h"
#include "records/params.h"
#include "support/run_task.h"
#include "support/eventually.h"
#include "support/scoped_env.h"
#include "support/standin_peers.h"
#include "support/temp_dir.h"
#include "utils/path.h"

namespace app::clash {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

using app::support::eventually;

// GET url ("http://127.0.0.1:port/path"), through the HTTP proxy on proxy_port
// when one is given (the request then names the whole address); the status,
// or 0 when the request failed or took longer than 10 s.
long fetch(const std::string& url, std::optional<std::uint16_t> proxy_port = std::nullopt,
           std::string* body = nullptr) {
  namespace asio = boost::asio;
  namespace beast = boost::beast;
  namespace http = beast::http;
  const std::string rest = url.substr(std::string_view("http://").size());
  const auto slash = rest.find('/');
  const std::string authority = rest.substr(0, slash);
  const std::string path = slash == std::string::npos ? "/" : rest.substr(slash);
  const auto port =
      proxy_port.value_or(static_cast<std::uint16_t>(std::stoi(authority.substr(authority.rfind(':') + 1))));

  asio::io_context io;
  beast::tcp_stream stream(io);
  stream.expires_after(10s);
  http::request<http::empty_body> request{http::verb::get, proxy_port ? url : path, 11};
  request.set(http::field::host, authority);
  beast::flat_buffer buffer;
  http::response<http::string_body> response;
  long status = 0;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        co_await stream.async_connect({asio::ip::make_address("127.0.0.1"), port}, asio::use_awaitable);
        co_await http::async_write(stream, request, asio::use_awaitable);
        co_await http::async_read(stream, buffer, response, asio::use_awaitable);
        status = response.result_int();
      },
      [](const std::exception_ptr&) {});
  io.run();
  if (body != nullptr) *body = response.body();
  return status;
}

// How many tunnels each node carried so far, as the peers' target counts them.
std::pair<std::uint64_t, std::uint64_t> tunnels(app::support::StandinPeers& peers) {
  std::string body;
  fetch("http://127.0.0.1:" + std::to_string(peers.port("target")) + "/counts", std::nullopt, &body);
  const auto counts = records::from_json<records::JsonValue>(body).value_or(records::JsonValue{});
  const auto get = [&counts](std::string_view key) {
    const auto* value = counts.find(key);
    return value && value->as_unsigned() ? *value->as_unsigned() : 0;
  };
  return {get("http"), get("socks")};
}

TEST(CoreE2e, TrafficFlowsThroughTheChosenNodeAndTheCoreComesBack) {
  app::support::TempDir home;
  app::support::ScopedEnv env;
  env.set("XDG_DATA_HOME", (home.path() / "data").string()).set("XDG_CACHE_HOME", (home.path() / "cache").string());
  ASSERT_TRUE(utils::path::init_paths(utils::path::XdgPathResolver{}).has_value());
  const auto& path = utils::path::Path::global();
  const auto program = platform::resolve_sidecar("core");
  ASSERT_TRUE(program.has_value()) << program.error();
  ASSERT_TRUE(init_resources(program->parent_path() / "clash", path.clash_dir, path.clash_extra_dir).has_value());

  app::support::StandinPeers peers;
  ASSERT_NE(peers.port("target"), 0U) << "the peers did not start";
  const auto target = "http://127.0.0.1:" + std::to_string(peers.port("target"));

  // Start-up as the setup step runs it.
  CoreManager::kill_old_core();
  config::manager_extra::init_extra_core();
  CoreManager::global().add_listener(traffic::watch_traffic_listener());
  std::mutex heard_mutex;
  std::vector<records::Traffic> heard;
  traffic::TrafficMonitor::global()->add_traffic_listener(
      [&](const records::Traffic& t) {
        std::lock_guard lock(heard_mutex);
        heard.push_back(t);
      });
  std::vector<bool> states;
  std::mutex states_mutex;
  CoreManager::global().add_listener([&](bool started) {
    std::lock_guard lock(states_mutex);
    states.push_back(started);
  });
  // The extra core answers once its first file is in force.
  const auto extra = rest_api_extra::extra_controller_base().value();
  ASSERT_TRUE(eventually([&] {
    auto reply = rest_api_common::send(extra, rest_api_common::Method::get, "/configs", std::nullopt, 1s);
    return reply && reply->status == 200;
  }));

  const auto rules = home.path() / "out.yaml";
  std::ofstream(rules) << "rules:\n- MATCH,PROXY\n";
  const auto request = R"({"route":0,"enhancedMode":"fake-ip","enableTun":false,"servers":{"test_url":")" + target +
                       R"(/","nodes":[)"
                       R"({"id":1,"available":true,"name":"A","nation":"JP","type":"http","server":"127.0.0.1","port":)" +
                       std::to_string(peers.port("http")) +
                       R"(},{"id":2,"available":true,"name":"B","nation":"US","type":"socks5","server":"127.0.0.1","port":)" +
                       std::to_string(peers.port("socks")) + R"(}]},"rulePath":")" + rules.string() +
                       R"(","apiServer":"https://api.service.test/"})";
  auto params = records::from_json<records::UpdateConfigParams>(request);
  ASSERT_TRUE(params.has_value()) << params.error();
  const auto updated = support::run_task(config::manager::update_config(config::manager::inputs_from(*params)));
  ASSERT_TRUE(updated.has_value()) << updated.error();

  // The main core tests every node of its url-test group at its start, through the same peers:
  // the steps below count their tunnels only once those tests have opened theirs.
  const auto before_start = tunnels(peers);
  ASSERT_TRUE(CoreManager::global().start().has_value());
  ASSERT_TRUE(eventually([&] {
    const auto now = tunnels(peers);
    return now.first > before_start.first && now.second > before_start.second;
  }));
  ASSERT_TRUE(eventually([] { return support::run_task(rest_api::change_proxy("GLOBAL", "PROXY")).has_value(); }));
  const auto proxy = core::clash_info()->port;

  struct Step {
    std::string node;
    bool via_http;
  };
  for (const auto& step : std::vector<Step>{{"A", true}, {"B", false}}) {
    SCOPED_TRACE(step.node);
    ASSERT_TRUE(support::run_task(rest_api::change_proxy("PROXY", step.node)).has_value());
    const auto before = tunnels(peers);
    EXPECT_EQ(fetch(target + "/bytes?size=300000&ms=1500", proxy), 200);
    const auto after = tunnels(peers);
    EXPECT_EQ(after.first - before.first, step.via_http ? 1U : 0U);
    EXPECT_EQ(after.second - before.second, step.via_http ? 0U : 1U);
  }
  EXPECT_TRUE(eventually([&] {
    std::lock_guard lock(heard_mutex);
    return std::any_of(heard.begin(), heard.end(), [](const auto& t) { return t.up > 0 || t.down > 0; });
  }, 5s));

  const auto delay = support::run_task(rest_api_extra::get_proxy_delay("A", target + "/", 3000));
  ASSERT_TRUE(delay.has_value()) << delay.error();
  EXPECT_GE(*delay, 0);

  // Killed from outside: back within 8 s, with a controller that answers.
  const auto pid = std::stoi(app::support::read_file(path.clash_pid_path));
  const auto killed_at = std::chrono::steady_clock::now();
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  ASSERT_TRUE(eventually([&] {
    std::lock_guard lock(states_mutex);
    return states.size() >= 3;
  }));
  EXPECT_LT(std::chrono::steady_clock::now() - killed_at, 8s);
  {
    std::lock_guard lock(states_mutex);
    EXPECT_EQ(states, (std::vector<bool>{true, false, true}));
  }
  EXPECT_TRUE(eventually([] { return support::run_task(rest_api::get_running_config()).has_value(); }));

  CoreManager::global().stop();
  CoreExtraManager::global().stop_at_exit();
  EXPECT_EQ(support::run_task(rest_api::change_proxy("GLOBAL", "PROXY")),
            std::unexpected(std::string("Core not running")));
}

}  // namespace
}  // namespace app::clash
