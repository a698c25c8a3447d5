#pragma once
#include <spdlog/spdlog.h>

namespace app::core::tray {

// The tray's logger, target "app::core::tray".
spdlog::logger& log();

}  // namespace app::core::tray
