#pragma once
// Every text and id the tray's menu shows, in the user's language.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/tray/state.h"
#include "records/replies.h"
#include "records/server_list.h"

namespace app::core::tray {

// The automatic selection; its item never shows a delay.
inline constexpr std::string_view auto_select_node = "PROXY-url-test";

// "proxy_" + the compact JSON of {"label_code","proxy_name"}.
std::string proxy_menu_id(std::string_view label_code, std::string_view proxy_name);

// The label code and proxy name of a server item's id; none for any other id.
std::optional<records::ProxyMenu> parse_proxy_menu_id(std::string_view id);

// Display name, a tab, six blanks, then the delay text and the locked mark.
std::string server_item_title(const TrayNode& node);

// Bytes per second in steps of 1024 with up to three significant digits: 1536 gives 1.5KB.
std::string format_speed(std::uint64_t bytes_per_second);

// The "traffic" text with both speeds filled in.
std::string traffic_title(const records::Traffic& traffic);

// The page's delay number as a delay code: the fraction cut toward zero, NaN 0,
// values beyond the range the nearest limit.
std::int64_t delay_from_number(double delay);

}  // namespace app::core::tray
