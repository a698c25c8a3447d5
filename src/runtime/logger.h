#pragma once
// One spdlog logger per target ("app" or "app::<module path>"), all writing to
// one shared sink. Every layer logs through here; until the log set-up joins a
// file sink to the shared one, records reach nowhere.
#include <memory>
#include <string_view>

#include <spdlog/logger.h>
#include <spdlog/sinks/dist_sink.h>

namespace app::runtime {

// The logger of a target such as "app::clash::core"; created on first use.
// Loggers of targets outside "app" drop every record.
std::shared_ptr<spdlog::logger> logger(std::string_view target);

// "app" itself or anything below "app::".
bool is_app_target(std::string_view target);

// The sink every app logger writes to; the log set-up adds its file sink here.
spdlog::sinks::dist_sink_mt& app_sink();

}  // namespace app::runtime
