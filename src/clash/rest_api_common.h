#pragma once
// Requests to a core's REST controller, shared by both cores: every request
// gets its own HTTP client with the controller's two default headers and a
// total time limit, talks plain http to the loopback controller and never
// goes through a proxy. These calls block: run them on the blocking pool.
#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/clash_info.h"

namespace app::clash::rest_api_common {

using namespace std::chrono_literals;

// What a request needs of one core; built anew for every operation.
struct ControllerEndpoint {
  std::string base;  // "http://" + the controller address
  std::vector<std::pair<std::string, std::string>> headers;
};

ControllerEndpoint endpoint_for(const core::ClashInfo& info);

inline constexpr std::chrono::milliseconds put_configs_limit = 3s;
inline constexpr std::chrono::milliseconds get_configs_limit = 1s;
inline constexpr std::chrono::milliseconds put_proxies_limit = 3s;
inline constexpr std::chrono::milliseconds delay_limit = 5s;

enum class Method { get, put };

struct Reply {
  long status = 0;
  std::string body;
};

// Sends one request to endpoint.base + target. Fails with the HTTP client's
// own text when the exchange does not complete within limit.
std::expected<Reply, std::string> send(const ControllerEndpoint& endpoint, Method method, std::string_view target,
                                       std::optional<std::string> body, std::chrono::milliseconds limit);

// The body of a 2xx reply; any other status fails with
// prefix + " with status: " + code + ", text: " + body.
std::expected<std::string, std::string> expect_success(Reply reply, std::string_view prefix);

// PUT /configs {"path": path}: the core reloads that file.
std::expected<void, std::string> put_configs(const ControllerEndpoint& endpoint, std::string_view path);

// A core that was just started may not listen on its controller yet. While no
// reply arrives at all and still_running() holds, the reload is asked again, up
// to five attempts 250 ms apart; a reply that refuses it fails at once. Once the
// core is no longer running there is nothing to reload, which is success.
inline constexpr int reload_attempts = 5;
inline constexpr std::chrono::milliseconds reload_pause = 250ms;
std::expected<void, std::string> put_configs_while_running(const ControllerEndpoint& endpoint, std::string_view path,
                                                           const std::function<bool()>& still_running);

// A JSON object with one text member, the body of the PUT requests.
std::string one_member_body(std::string_view key, std::string_view value);

// Every byte except letters, digits and "-._~" as "%XX" (upper case).
std::string percent_encode(std::string_view text);

// application/x-www-form-urlencoded pairs, in the order given.
std::string form_encode(const std::vector<std::pair<std::string, std::string>>& pairs);

}  // namespace app::clash::rest_api_common
