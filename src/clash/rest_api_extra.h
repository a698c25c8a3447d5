#pragma once
// Requests to the extra core's controller: the delay of one node, measured
// without touching the main core's selection.
#include <chrono>
#include <cstdint>
#include <expected>
#include <string>

#include "clash/rest_api_common.h"
#include "runtime/asio.h"

namespace app::clash::rest_api_extra {

using rest_api_common::ControllerEndpoint;

// The target of a delay test when the caller names none: it answers 204 with no body.
inline constexpr std::string_view default_check_url = "http://www.gstatic.com/generate_204";

// The extra core's endpoint, from its controller info.
std::expected<ControllerEndpoint, std::string> extra_controller_base();

// GET /proxies/<name>/delay?timeout=..&url=..: the node's delay in ms. The
// timeout only travels to the core; the request itself gives up after 5 s (blocking).
std::expected<std::int64_t, std::string> get_proxy_delay(const ControllerEndpoint& endpoint, const std::string& name,
                                                         const std::string& url, std::uint64_t timeout);
runtime::Task<std::expected<std::int64_t, std::string>> get_proxy_delay(std::string name, std::string url,
                                                                        std::uint64_t timeout);

}  // namespace app::clash::rest_api_extra
