/*
 * Turns nodes, names, speeds and delay numbers into the texts and ids of menu items. A server
 * item's title joins its shortened name, its delay and its locked mark, while its id packs label
 * code and node name so that a click can be traced back to both. The functions keep no state; the
 * texts that need translating follow the current language.
 */
#include "core/tray/titles.h"

#include <bit>
#include <cmath>
#include <fmt/format.h>
#include <limits>

#include "records/json.h"
#include "text/display.h"
#include "utils/locale.h"

namespace app::core::tray {
namespace {

constexpr std::string_view proxy_id_prefix = "proxy_";
constexpr std::string_view speed_units[] = {"B", "KB", "MB", "GB", "TB", "PB", "EB", "ZB", "YB"};

// Rounds half away from zero to the given number of decimals.
double round_to(double value, int decimals) {
  const double scale = std::pow(10.0, decimals);
  return std::round(value * scale) / scale;
}

// The shortest decimal text of a value already rounded to at most `decimals` places.
std::string plain_decimal(double value, int decimals) {
  std::string text = fmt::format("{:.{}f}", value, decimals);
  // A text without a point stays as it is, or 100 would be stripped down to 1.
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  return text;
}

std::string delay_text(const TrayNode& node) {
  // Checked before the delay, so a delay stored for this node stays out of its title.
  if (node.node.name == auto_select_node) return {};
  switch (node.shown_delay) {
    case delay_none: return {};
    case delay_testing: return utils::locale::translate("server_list_delay_testing");
    case delay_failed: return utils::locale::translate("server_list_delay_test_failed");
    default: return std::to_string(node.shown_delay) + "ms";
  }
}

}  // namespace

std::string proxy_menu_id(std::string_view label_code, std::string_view proxy_name) {
  return std::string(proxy_id_prefix) +
         records::to_json(records::ProxyMenu{std::string(label_code), std::string(proxy_name)});
}

std::optional<records::ProxyMenu> parse_proxy_menu_id(std::string_view id) {
  if (!id.starts_with(proxy_id_prefix)) return std::nullopt;
  // What follows the prefix must parse as the JSON that proxy_menu_id writes; otherwise the id
  // counts as not belonging to a server item.
  auto menu = records::from_json<records::ProxyMenu>(id.substr(proxy_id_prefix.size()));
  if (!menu) return std::nullopt;
  return std::move(*menu);
}

std::string shown_name(std::string_view name) { return text::isolated(text::elided(name, shown_name_length)); }

std::string page_title(std::string_view first_name, std::string_view last_name) {
  // 20 code points for each name. Each is isolated by itself, so a right-to-left one cannot trade
  // places with the dash or the other name.
  return text::isolated(text::elided(first_name, shown_name_length / 2)) + " – " +
         text::isolated(text::elided(last_name, shown_name_length / 2));
}

std::string server_item_title(const TrayNode& node) {
  std::string delay = delay_text(node);
  // The mark follows the delay with no blank of its own; a locked node without a delay shows the
  // mark alone.
  if (node.node.status == records::NodeStatus::locked) delay += utils::locale::translate("server_list_lock");
  return shown_name(node.node.display_name) + "\t      " + delay;
}

std::string format_speed(std::uint64_t n) {
  // This also keeps zero away from the bit width below, where subtracting 1 would go negative.
  if (n < 1000) return std::to_string(n) + "B";
  // floor(log2(n) / 10), taken from the bit width so it is exact just below each power of 1024.
  const auto index = std::min<std::size_t>(static_cast<std::size_t>(std::bit_width(n) - 1) / 10, 8);
  // Divides by 1024 to the power of index by changing only the exponent, so the division adds no
  // rounding error.
  const double v = std::ldexp(static_cast<double>(n), -10 * static_cast<int>(index));
  std::string text;
  if (v >= 1000) {
    // Cut, not rounded: 1048575 bytes are 1023.999 KB and show as 1023KB, where rounding would
    // give 1024KB.
    text = fmt::format("{:.0f}", std::floor(v));
  } else {
    // 1152 bytes are 1.125 KB, which rounds to 1.13 and shows as 1.13KB. The decimals are chosen
    // from the rounded value, so 9.996 counts as 10 and shows as 10 without decimals.
    const double r = round_to(v, 2);
    // Three significant digits: r is at least 1 here.
    const int decimals = r >= 100 ? 0 : r >= 10 ? 1 : 2;
    text = plain_decimal(round_to(r, decimals), decimals);
  }
  return text + std::string(speed_units[index]);
}

std::string traffic_title(const records::Traffic& traffic) {
  const auto up = format_speed(traffic.up);
  const auto down = format_speed(traffic.down);
  return utils::locale::translate("traffic", {{"up", up}, {"down", down}});
}

std::int64_t delay_from_number(double delay) {
  // NaN compares false with everything, so it would slip past both range checks into the cast,
  // which is undefined for it.
  if (std::isnan(delay)) return 0;
  // 2^63 is the first double beyond the range.
  if (delay >= 0x1p63) return std::numeric_limits<std::int64_t>::max();
  // -2^63 itself is in range and equals the limit returned here, so including it changes nothing.
  if (delay <= -0x1p63) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(delay);
}

}  // namespace app::core::tray
