/*
 * Gives the bridge's code its logger, found by target name.
 */
#include "core/hybrid/log.h"

#include "runtime/logger.h"

namespace app::core::hybrid {

spdlog::logger& log() { return runtime::logger_of<"app::core::hybrid">(); }

}  // namespace app::core::hybrid
