#pragma once
#include <memory>

#include <spdlog/spdlog.h>

namespace app::core::hybrid {

// The bridge's logger, target "app::core::hybrid".
spdlog::logger& log();

}  // namespace app::core::hybrid
