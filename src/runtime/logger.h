#pragma once
// One spdlog logger per target ("app" or "app::<module path>"), all writing to
// one shared buffered sink. Every layer logs through here; until the log
// set-up opens the shared sink on its file, records reach nowhere.
#include <memory>
#include <string_view>

#include <spdlog/logger.h>

#include "runtime/buffered_sink.h"

namespace app::runtime {

// The logger of a target such as "app::clash::core"; created on first use.
// Loggers of targets outside "app" drop every record.
std::shared_ptr<spdlog::logger> logger(std::string_view target);

// "app" itself or anything below "app::".
bool is_app_target(std::string_view target);

// The sink every app logger writes to; the log set-up opens it on its file.
// It lives as long as the process.
BufferedSink& app_sink();

}  // namespace app::runtime
