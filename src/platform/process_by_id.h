#pragma once
// Processes this run did not start, known only by their id (an earlier run's
// core, named by its pid file).
#include <cstdint>
#include <filesystem>

namespace app::platform {

enum class KillOutcome { not_running, other_program, killed };

// Ends the process with this id only when it is a core: its executable is
// program, its executable's file name or its process name holds "core", or its
// command line runs exactly program (a script under its interpreter). A process
// whose executable cannot be read is left alone. The process is pinned before it
// is looked at, so a recycled id is never signalled; a killed process is waited
// for (briefly), so that what it held is free on return.
KillOutcome kill_if_running(std::uint32_t pid, const std::filesystem::path& program);

}  // namespace app::platform
