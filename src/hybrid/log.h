#pragma once
#include <spdlog/spdlog.h>

namespace app::hybrid {

// The native methods' logger, target "app::hybrid::hybrid": the page's own log
// lines are written under it, so every handler file shares it.
spdlog::logger& log();

}  // namespace app::hybrid
