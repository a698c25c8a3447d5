#pragma once
// Running a program as the system's administrator: through pkexec, whose
// polkit prompt the user answers, or directly when the client already runs as
// root. The user may take minutes over the prompt: run it on the blocking pool.
#include <chrono>
#include <expected>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/process.h"

namespace app::platform {

struct AdminRunner {
  std::filesystem::path pkexec;  // empty when pkexec is not installed
  bool as_root = false;          // the client runs as root: no prompt, no pkexec needed
  std::chrono::milliseconds limit{std::chrono::minutes(5)};
};

// Runs the command as root. `purpose` ends the text of a missing pkexec ("the
// TUN permission cannot be granted"). Failures: "the authorisation was
// dismissed", "the authorisation was refused[: what pkexec said]", or
// "<name> failed (exit code N)[: what the program said on standard error]".
std::expected<void, std::string> run_as_admin(const AdminRunner& runner, std::string_view name, const Command& command,
                                              std::string_view purpose);

// The runner over the system's pkexec, as root when the client is.
AdminRunner system_admin_runner(std::chrono::milliseconds limit);

// The first of the candidate paths that exists; empty when none does.
std::filesystem::path first_existing(std::initializer_list<const char*> candidates);

}  // namespace app::platform
