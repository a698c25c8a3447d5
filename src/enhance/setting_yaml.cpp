// The settings record as the record machinery reads and writes it.
#include "enhance/setting.h"
#include "records/record.h"
#include "records/yaml.h"

namespace app::enhance::setting {

// The pointer is unnamed and never read; its type alone selects which description applies.
constexpr auto describe(const Position*) {
  return records::record("Position", records::Absent::null, records::field("x", &Position::x),
                         records::field("y", &Position::y));
}

// The strings are the keys in the user's file. Renaming one leaves existing files without a
// complete document, and load_setting then returns the defaults for all four values, not just the
// renamed one.
constexpr auto describe(const Setting*) {
  return records::record("Setting", records::Absent::null,
                         records::field("system_proxy_bypass", &Setting::system_proxy_bypass),
                         records::field("enable_auto_launch", &Setting::enable_auto_launch),
                         records::field("enable_silent_start", &Setting::enable_silent_start),
                         records::field("window_position", &Setting::window_position));
}

std::expected<Setting, std::string> read_setting(std::string_view yaml) { return records::from_yaml<Setting>(yaml); }

std::string write_setting(const Setting& setting) { return records::to_yaml(setting); }

}  // namespace app::enhance::setting
