#pragma once
#include <string>
#include <string_view>

namespace app::clash {

// Drops the core's own time stamp and level from one of its output lines and
// the line feeds at its end; carriage returns stay.
std::string strip_core_log_prefix(std::string_view line);

}  // namespace app::clash
