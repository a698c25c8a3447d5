#include "hybrid/log.h"

#include "runtime/logger.h"

namespace app::hybrid {

spdlog::logger& log() {
  static const auto logger = runtime::logger("app::hybrid::hybrid");
  return *logger;
}

}  // namespace app::hybrid
