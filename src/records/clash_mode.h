#pragma once
// The proxy mode as the page names it.
#include <expected>
#include <string>
#include <string_view>

namespace app::records {

enum class ClashMode { Rule, Global, Direct };

// "rule", "global" or "direct", compared exactly; anything else fails with
// "unknown mode: " followed by the text as received.
std::expected<ClashMode, std::string> clash_mode_from_text(std::string_view text);

// The page's name of the mode.
std::string_view clash_mode_text(ClashMode mode);

}  // namespace app::records
