#pragma once
// Every text and id the tray's menu shows, in the user's language.
#include <cstddef>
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

// The most code points of a server name an item shows: a name of thousands
// would make the menu as wide as the screen and push the delay off it.
inline constexpr std::size_t shown_name_length = 40;

// A server name as items show it: elided to shown_name_length and isolated, so
// that a right-to-left name or an override in it cannot reorder the delay after it.
std::string shown_name(std::string_view name);

// A page of server items: its first and last node's names, each elided to half
// of shown_name_length and isolated.
std::string page_title(std::string_view first_name, std::string_view last_name);

// Display name as shown_name gives it, a tab, six blanks, then the delay text and the locked mark.
std::string server_item_title(const TrayNode& node);

// Bytes per second in steps of 1024 with up to three significant digits: 1536 gives 1.5KB.
std::string format_speed(std::uint64_t bytes_per_second);

// The "traffic" text with both speeds filled in.
std::string traffic_title(const records::Traffic& traffic);

// The page's delay number as a delay code: the fraction cut toward zero, NaN 0,
// values beyond the range the nearest limit.
std::int64_t delay_from_number(double delay);

}  // namespace app::core::tray
