/*
 * Reads the main core's running configuration and switches the selected proxy of a group over the
 * controller's HTTP interface. The plain functions block: they send a request through
 * rest_api_common and turn a failed exchange or a status outside 2xx into an error text. The
 * coroutines hand that work to runtime::run_blocking. change_proxy wraps put_proxy in a retry
 * loop, in which CoreRunning decides whether another attempt still makes sense.
 */
#include "clash/rest_api.h"

#include "clash/core.h"
#include "records/replies.h"
#include "runtime/logger.h"
#include "runtime/pools.h"

namespace app::clash::rest_api {
namespace {

namespace asio = runtime::asio;
using rest_api_common::Method;

spdlog::logger& feat_log() { return runtime::logger_of<"app::clash::feat">(); }

const std::string not_running = "Core not running";

// Running, or the text the selection ends with.
std::expected<void, std::string> require_running(const CoreRunning& running) {
  const auto state = running();
  // A failed query ends the selection with its own text, so "Core not running" is reported only
  // for a definite false.
  if (!state) return std::unexpected(state.error());
  if (!*state) return std::unexpected(not_running);
  return {};
}

std::expected<void, std::string> put_proxy(const ControllerEndpoint& endpoint, const std::string& group,
                                           const std::string& name) {
  auto reply = rest_api_common::send(endpoint, Method::put, "/proxies/" + rest_api_common::percent_encode(group),
                                     rest_api_common::one_member_body("name", name),
                                     rest_api_common::put_proxies_limit);
  if (!reply) return std::unexpected(reply.error());
  // A refusal such as 404 becomes an error just like a lost connection, so change_proxy retries
  // both. The body of a good reply is not used.
  if (auto body = rest_api_common::expect_success(std::move(*reply), "failed to put proxies"); !body) {
    return std::unexpected(body.error());
  }
  return {};
}

}  // namespace

std::expected<ControllerEndpoint, std::string> controller_base() {
  auto info = core::clash_info();
  if (!info) return std::unexpected(info.error());
  return rest_api_common::endpoint_for(*info);
}

std::expected<std::string, std::string> get_running_config(const ControllerEndpoint& endpoint) {
  auto reply = rest_api_common::send(endpoint, Method::get, "/configs", std::nullopt, rest_api_common::get_configs_limit);
  if (!reply) return std::unexpected(reply.error());
  auto body = rest_api_common::expect_success(std::move(*reply), "failed to get configs");
  if (!body) return std::unexpected(body.error());
  auto config = records::read_response_body<records::Config>(*body);
  if (!config) return std::unexpected(config.error());
  return records::to_json(*config);
}

runtime::Task<std::expected<std::string, std::string>> get_running_config() {
  auto job = []() -> std::expected<std::string, std::string> {
    // Looked up inside the job, because the first use may have to create the controller info or
    // wait for another thread doing so.
    auto endpoint = controller_base();
    if (!endpoint) return std::unexpected(endpoint.error());
    return get_running_config(*endpoint);
  };
  co_return co_await runtime::run_blocking(std::move(job));
}

runtime::Task<std::expected<void, std::string>> change_proxy(ControllerEndpoint endpoint, CoreRunning running,
                                                              std::string group, std::string name) {
  for (int attempt = 0;; ++attempt) {
    if (auto ready = require_running(running); !ready) co_return ready;
    // The references point at parameters in this coroutine's frame, which outlives the awaited
    // job. The job is built anew each round because run_blocking takes it by move.
    auto job = [&endpoint, &group, &name] { return put_proxy(endpoint, group, name); };
    auto done = co_await runtime::run_blocking(std::move(job));
    // attempt counts from 0, so the fifth try has attempt 4 and 4 + 1 == 5 returns its error
    // without another pause or running check.
    if (done || attempt + 1 == change_proxy_attempts) co_return done;
    feat_log().info("{}", done.error());
    // Asked before the pause so that a stopped core ends the selection at once; the check at the
    // top of the loop covers a stop during the pause.
    if (auto ready = require_running(running); !ready) co_return ready;
    asio::steady_timer pause(co_await asio::this_coro::executor, change_proxy_pause);
    co_await pause.async_wait(asio::use_awaitable);
  }
}

runtime::Task<std::expected<void, std::string>> change_proxy(std::string group, std::string name) {
  auto endpoint = controller_base();
  if (!endpoint) co_return std::unexpected(endpoint.error());
  co_return co_await change_proxy(std::move(*endpoint), [] { return CoreManager::global().is_running(); },
                                  std::move(group), std::move(name));
}

}  // namespace app::clash::rest_api
