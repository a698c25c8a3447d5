#pragma once
// One spdlog logger per target ("app" or "app::<module path>"), all sharing
// the same sinks. Until the log folder is known the sinks are standard output only.
#include <memory>
#include <string_view>

#include <spdlog/spdlog.h>

namespace app::utils::logging {

// The logger of a target such as "app::clash::core"; created on first use.
std::shared_ptr<spdlog::logger> logger(std::string_view target);

}  // namespace app::utils::logging
