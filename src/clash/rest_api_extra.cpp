/*
 * Asks the extra core's controller how long one proxy takes to reach a test address. The blocking
 * get_proxy_delay builds the query, sends it and reads the delay from the reply; the coroutine
 * overload looks up the endpoint and runs that function on the blocking pool.
 */
#include "clash/rest_api_extra.h"

#include <limits>

#include "records/replies.h"
#include "runtime/pools.h"

namespace app::clash::rest_api_extra {

std::expected<ControllerEndpoint, std::string> extra_controller_base() {
  auto info = core::clash_extra_info();
  if (!info) return std::unexpected(info.error());
  return rest_api_common::endpoint_for(*info);
}

std::expected<std::int64_t, std::string> get_proxy_delay(const ControllerEndpoint& endpoint, const std::string& name,
                                                         const std::string& url, std::uint64_t timeout) {
  // The name is encoded like a group name: raw, a name with "/", "?" or "#" would name another resource.
  const auto query = rest_api_common::form_encode(
      {{"timeout", std::to_string(timeout)}, {"url", url.empty() ? std::string(default_check_url) : url}});
  // delay_limit bounds the whole exchange separately from timeout, so a timeout above 5000 ms
  // can't be used in full: the request ends first, with the client's error.
  auto reply = rest_api_common::send(endpoint, rest_api_common::Method::get,
                                     "/proxies/" + rest_api_common::percent_encode(name) + "/delay?" + query,
                                     std::nullopt, rest_api_common::delay_limit);
  if (!reply) return std::unexpected(reply.error());
  auto body = rest_api_common::expect_success(std::move(*reply), "failed to get proxy delay");
  if (!body) return std::unexpected(body.error());
  auto delay = records::read_response_body<records::DelayRes>(*body);
  if (!delay) return std::unexpected(delay.error());
  // The reply's delay is unsigned. A value above 2^63 - 1 would turn negative in the cast below,
  // so it is capped at the largest signed value.
  if (delay->delay > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return std::numeric_limits<std::int64_t>::max();
  }
  return static_cast<std::int64_t>(delay->delay);
}

runtime::Task<std::expected<std::int64_t, std::string>> get_proxy_delay(std::string name, std::string url,
                                                                        std::uint64_t timeout) {
  // Named, by reference (see "Coroutines under GCC 12" in src/README.md).
  auto job = [&name, &url, timeout]() -> std::expected<std::int64_t, std::string> {
    auto endpoint = extra_controller_base();
    if (!endpoint) return std::unexpected(endpoint.error());
    return get_proxy_delay(*endpoint, name, url, timeout);
  };
  // name and url live in this coroutine's frame, which stays in place while the job is awaited, so
  // the references it captured remain valid.
  co_return co_await runtime::run_blocking(std::move(job));
}

}  // namespace app::clash::rest_api_extra
