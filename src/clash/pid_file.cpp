/*
 * Records a core's process id on disk and uses that record at the next start to end a core still
 * running. Reading is strict: the text must parse completely as a number, and the process must run
 * the expected program, before it is killed. Failures are logged through the caller's logger and
 * do not throw for file errors reported by error code.
 */
#include "clash/pid_file.h"

#include <charconv>

#include "platform/atomic_file.h"
#include "platform/descriptor.h"
#include "platform/process_by_id.h"

namespace app::clash {

namespace fs = std::filesystem;

void write_pid_file(const fs::path& file, std::uint32_t pid, spdlog::logger& log) {
  if (auto written = platform::replace_file(file, std::to_string(pid), platform::shared_file); !written)
    log.error("failed to write the pid file: {}", written.error());
}

void remove_pid_file(const fs::path& file, spdlog::logger& log) {
  // With an error code, fs::remove treats a file that is already gone as no error, so removing
  // twice logs nothing.
  std::error_code error;
  fs::remove(file, error);
  if (error) log.error("failed to remove the pid file: {}", error.message());
}

std::expected<std::uint32_t, std::string> parse_pid(std::string_view text) {
  std::string_view digits = text;
  // from_chars accepts no plus sign, so one is dropped first: "+42" gives 42, while "++42" is
  // refused below.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return std::unexpected("cannot parse a process id from \"" + std::string(text) + "\"");
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // 4294967295 still fits; 4294967296 ends up here.
  if (error == std::errc::result_out_of_range) {
    return std::unexpected("process id too large: \"" + std::string(text) + "\"");
  }
  // from_chars stops at the first character that is not a digit and still succeeds, so the end is
  // compared too: "12" followed by a line feed converts to 12 but is refused.
  if (error != std::errc{} || end != digits.data() + digits.size()) {
    return std::unexpected("invalid digit in process id \"" + std::string(text) + "\"");
  }
  return value;
}

// The pid file stays in place whatever the outcome; the next write_pid_file replaces its content.
Leftover kill_leftover_core(const fs::path& pid_file, const fs::path& core_program, spdlog::logger& log) {
  std::error_code error;
  if (!fs::exists(pid_file, error)) {
    log.info("no core of an earlier run to end: {} does not exist", pid_file.string());
    return Leftover::NoPidFile;
  }
  // A pid file is a few bytes; anything longer is not one and need not be read whole.
  const auto bytes = platform::read_file(pid_file, 64);
  if (!bytes) {
    log.error("failed to read {}: {}", pid_file.string(), bytes.error());
    return Leftover::Unreadable;
  }
  const auto pid = parse_pid(*bytes);
  if (!pid) {
    log.error("{}", pid.error());
    return Leftover::Unparsable;
  }
  // The system may have given the recorded number to an unrelated process since, so the program is
  // passed along to be compared.
  switch (platform::kill_if_running(*pid, core_program)) {
    case platform::KillOutcome::not_running:
      log.info("the core of an earlier run (process {}) has ended already", *pid);
      return Leftover::NotRunning;
    case platform::KillOutcome::other_program:
      log.info("process {} named by {} is not a core: left alone", *pid, pid_file.string());
      return Leftover::NotOurCore;
    case platform::KillOutcome::killed: break;
  }
  log.info("kill old clash process");
  return Leftover::Killed;
}

}  // namespace app::clash
