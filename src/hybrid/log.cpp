#include "hybrid/log.h"

#include "utils/logging.h"

namespace app::hybrid {

spdlog::logger& log() {
  static const auto logger = utils::logging::logger("app::hybrid::hybrid");
  return *logger;
}

}  // namespace app::hybrid
