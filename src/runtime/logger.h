#pragma once
// One spdlog logger per target ("app" or "app::<module path>"), all writing to
// one shared buffered sink. Every layer logs through here; until the log
// set-up opens the shared sink on its file, records reach nowhere.
#include <algorithm>
#include <cstddef>
#include <memory>
#include <string_view>

#include <spdlog/logger.h>

#include "runtime/buffered_sink.h"

namespace app::runtime {

// The logger of a target such as "app::clash::core"; created on first use.
// Loggers of targets outside "app" drop every record.
std::shared_ptr<spdlog::logger> logger(std::string_view target);

// The name of a fixed log target, as a template argument.
template <std::size_t N>
struct LogTarget {
  char name[N];
  consteval LogTarget(const char (&text)[N]) { std::copy_n(text, N, name); }
  constexpr std::string_view view() const { return {name, N - 1}; }
};

// The logger of a fixed target, found on first use and never destroyed (pool
// threads may log while the process's statics are torn down). Every file that
// logs gets its logger this way, in one line at its top:
//   spdlog::logger& log() { return runtime::logger_of<"app::clash::core">(); }
template <LogTarget target>
spdlog::logger& logger_of() {
  static const auto* const kept = new std::shared_ptr<spdlog::logger>(logger(target.view()));
  return **kept;
}

// "app" itself or anything below "app::".
bool is_app_target(std::string_view target);

// The lowest level app loggers write, now and from now on: info unless the
// log set-up was asked for more (debug records: the start's marks).
void set_app_level(spdlog::level::level_enum level);

// The sink every app logger writes to; the log set-up opens it on its file.
// It lives as long as the process.
BufferedSink& app_sink();

}  // namespace app::runtime
