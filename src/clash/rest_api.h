#pragma once
// Requests to the main core's controller: its running configuration and the
// choice of a proxy inside a group.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>

#include "clash/rest_api_common.h"
#include "runtime/asio.h"

namespace app::clash::rest_api {

using rest_api_common::ControllerEndpoint;

inline constexpr int change_proxy_attempts = 5;
inline constexpr std::chrono::milliseconds change_proxy_pause{250};

// The main core's endpoint, from its controller info.
std::expected<ControllerEndpoint, std::string> controller_base();

// GET /configs read as the running configuration and written again as JSON
// (blocking).
std::expected<std::string, std::string> get_running_config(const ControllerEndpoint& endpoint);
runtime::Task<std::expected<std::string, std::string>> get_running_config();

// Whether the main core runs; asked before every attempt and after every failed one.
using CoreRunning = std::function<std::expected<bool, std::string>()>;

// PUT /proxies/<group> {"name"}: up to five attempts 250 ms apart while the
// core runs; "Core not running" as soon as it does not.
runtime::Task<std::expected<void, std::string>> change_proxy(ControllerEndpoint endpoint, CoreRunning running,
                                                              std::string group, std::string name);
runtime::Task<std::expected<void, std::string>> change_proxy(std::string group, std::string name);

}  // namespace app::clash::rest_api
