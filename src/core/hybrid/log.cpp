#include "core/hybrid/log.h"

#include "runtime/logger.h"

namespace app::core::hybrid {

spdlog::logger& log() {
  static const auto logger = runtime::logger("app::core::hybrid");
  return *logger;
}

}  // namespace app::core::hybrid
