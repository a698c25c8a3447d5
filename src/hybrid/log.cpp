/*
 * Binds the shared accessor to one logger, chosen by a target name fixed at compile time.
 */
#include "hybrid/log.h"

#include "runtime/logger.h"

namespace app::hybrid {

spdlog::logger& log() { return runtime::logger_of<"app::hybrid::hybrid">(); }

}  // namespace app::hybrid
