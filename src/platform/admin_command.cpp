/*
 * Runs a command as root and turns its outcome into success or one line of error text.
 * run_as_admin starts the command directly when the runner says the client is root, and otherwise
 * puts pkexec in front of it; the exit status then decides between success, a dismissed prompt, a
 * refused one and a general failure. system_admin_runner builds such a runner from the machine it
 * runs on, with first_existing finding pkexec.
 */
#include "platform/admin_command.h"

#include <unistd.h>

#include <system_error>
#include <vector>

namespace app::platform {
namespace {

namespace fs = std::filesystem;

// pkexec's own exit codes: the prompt was dismissed, or the user may not run it.
constexpr int pkexec_dismissed = 126;
constexpr int pkexec_refused = 127;

// Puts the space before a line and only after earlier text, so empty lines leave no double or
// trailing blanks: "a", "", "b" gives "a b".
std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) {
    if (line.empty()) continue;
    if (!text.empty()) text += ' ';
    text += line;
  }
  return text;
}

}  // namespace

std::expected<void, std::string> run_as_admin(const AdminRunner& runner, std::string_view name, const Command& command,
                                              std::string_view purpose) {
  Command run = command;
  if (!runner.as_root) {
    if (runner.pkexec.empty())
      return std::unexpected("pkexec is not installed (Debian package pkexec): " + std::string(purpose));
    // pkexec runs the program named first with the arguments after it.
    std::vector<std::string> args{command.program.string()};
    args.insert(args.end(), command.args.begin(), command.args.end());
    run = {runner.pkexec, std::move(args)};
  }
  // The limit covers the wait at the prompt too, since pkexec is then the process being run.
  auto ran = run_and_collect(run, runner.limit);
  if (!ran) return std::unexpected(std::move(ran.error()));
  if (ran->status.success()) return {};
  const auto said = joined(ran->stderr_lines);
  // These two codes have their special meaning only when pkexec ran; a program started directly as
  // root may exit with 126 or 127 itself and gets the general text below.
  if (!runner.as_root && ran->status.code == pkexec_dismissed) return std::unexpected(std::string("the authorisation was dismissed"));
  if (!runner.as_root && ran->status.code == pkexec_refused)
    return std::unexpected("the authorisation was refused" + (said.empty() ? std::string() : ": " + said));
  // A status without an exit code means a signal ended the program. With name "setcap", code 1 and
  // the line "bad file", the text is "setcap failed (exit code 1): bad file".
  const auto how = ran->status.code ? "exit code " + std::to_string(*ran->status.code)
                                    : "signal " + std::to_string(ran->status.signal.value_or(0));
  return std::unexpected(std::string(name) + " failed (" + how + ")" +
                         (said.empty() ? std::string() : ": " + said));
}

AdminRunner system_admin_runner(std::chrono::milliseconds limit) {
  return {.pkexec = first_existing({"/usr/bin/pkexec", "/bin/pkexec"}), .as_root = ::geteuid() == 0, .limit = limit};
}

fs::path first_existing(std::initializer_list<const char*> candidates) {
  for (const char* candidate : candidates) {
    // With an error code, a candidate that cannot be examined counts as absent instead of
    // throwing.
    std::error_code error;
    if (fs::exists(candidate, error)) return candidate;
  }
  return {};
}

}  // namespace app::platform
