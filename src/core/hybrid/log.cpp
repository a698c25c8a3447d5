#include "core/hybrid/log.h"

#include "utils/logging.h"

namespace app::core::hybrid {

spdlog::logger& log() {
  static const auto logger = utils::logging::logger("app::core::hybrid");
  return *logger;
}

}  // namespace app::core::hybrid
