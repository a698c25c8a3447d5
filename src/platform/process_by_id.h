#pragma once
// Processes this run did not start, known only by their id (an earlier run's
// core, named by its pid file).
#include <cstdint>
#include <filesystem>

namespace app::platform {

enum class KillOutcome { not_running, other_program, killed };

// Ends the process with this id only when it runs program: its executable is
// program, or its command line runs exactly that file (a script under its
// interpreter). The process is pinned before it is looked at, so a recycled id
// never costs an unrelated process its life.
KillOutcome kill_if_running(std::uint32_t pid, const std::filesystem::path& program);

}  // namespace app::platform
