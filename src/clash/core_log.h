#pragma once
#include <string>
#include <string_view>

#include <spdlog/common.h>

namespace app::clash {

// Drops the core's own time stamp and level from one of its output lines and
// the line feeds at its end; carriage returns stay.
std::string strip_core_log_prefix(std::string_view line);

// The level a core's line states, once its prefix is stripped: "level=info",
// "level=warning", "level=error" (and the fatal kinds) of the long form, or
// "INF ", "WRN ", "ERR " of the short one; debug lines count as info. A line
// that states none is logged at unmarked.
spdlog::level::level_enum core_line_level(std::string_view stripped, spdlog::level::level_enum unmarked);

}  // namespace app::clash
