#pragma once
// The pid file of a core: written at every start, removed when the core stops,
// and read at start-up to end a core that an earlier run left behind.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include <spdlog/logger.h>

namespace app::clash {

// Creates or truncates the file and writes pid in decimal, without a line end.
// Failures are logged; they never stop a core.
void write_pid_file(const std::filesystem::path& file, std::uint32_t pid, spdlog::logger& log);

void remove_pid_file(const std::filesystem::path& file, spdlog::logger& log);

// The whole text as an unsigned 32-bit decimal number: digits with an optional
// leading plus sign, nothing else (no blanks, no line end).
std::expected<std::uint32_t, std::string> parse_pid(std::string_view text);

enum class Leftover { NoPidFile, Unreadable, Unparsable, NotRunning, NotOurCore, Killed };

// Ends the process named by the pid file when it is a core (see
// platform::kill_if_running; core_program is ours). Anything else is left
// alone. Every outcome is logged.
Leftover kill_leftover_core(const std::filesystem::path& pid_file, const std::filesystem::path& core_program,
                            spdlog::logger& log);

}  // namespace app::clash
