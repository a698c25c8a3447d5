#pragma once
// The log file of this start. Until init_log has run no record is kept
// anywhere; after it, records of "app" targets (runtime/logger.h) at info
// level or above go to that file and nowhere else (debug records too when the
// environment asks for them).
#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include <spdlog/spdlog.h>

namespace app::utils::logging {

// init_log's failure when it ran before; every other failure is the log folder's.
inline constexpr std::string_view already_installed_text = "a logger is already installed";

// The log file name of a start at the given time: local "%Y-%m-%d-%H-%M.log".
std::string log_file_name(std::chrono::system_clock::time_point start);

// Opens (appending, creating when missing) the log file of a start at `start`
// in log_dir, makes it the one file sink of every app logger, writes
// "AppVersion: " + version and starts the housekeeping task. Installs once per
// process: a second call fails. Returns the log file's path.
std::expected<std::filesystem::path, std::string> init_log_at(const std::filesystem::path& log_dir,
                                                              std::string_view version,
                                                              std::chrono::system_clock::time_point start);

// The environment variable that asks for debug records too ("debug"): the
// start's marks (runtime/start_marks.h), which benches read.
inline constexpr std::string_view level_variable = "MORVANE_LOG_LEVEL";

// init_log_at with the application paths' log folder and the current time;
// with debug records when level_variable asks for them.
std::expected<void, std::string> init_log(std::string_view version);

// Writes out the records still buffered. Warnings and errors are written at
// once and other records within a second; exit paths call this for the rest.
// Also registered to run at exit.
void flush();

// For crash handlers, which may neither allocate nor wait on a lock for good
// (the crashing thread may hold the buffer's, or the allocator's): writes out
// the records still buffered, then one error record of target with message,
// laid out as every record is. A message longer than 64 KiB is cut.
void write_crash_record(std::string_view target, std::string_view message);

}  // namespace app::utils::logging
