#include "platform/process_by_id.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

// This glibc's header lacks the C linkage block.
extern "C" {
#include <sys/pidfd.h>
}

#include "platform/descriptor.h"

namespace app::platform {
namespace {

namespace fs = std::filesystem;

// The file's path as the system resolves it, or empty when it cannot.
fs::path resolved(const fs::path& path) {
  std::error_code error;
  auto result = fs::canonical(path, error);
  return error ? fs::path{} : result;
}

std::vector<std::string> command_line(std::uint32_t pid) {
  const auto bytes = read_file("/proc/" + std::to_string(pid) + "/cmdline", 64 * 1024);
  std::vector<std::string> args;
  if (!bytes) return args;
  std::size_t start = 0;
  while (start < bytes->size()) {
    const auto end = bytes->find('\0', start);
    args.push_back(bytes->substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return args;
}

// The process's name as the system shows it (/proc/<pid>/comm), without its line end.
std::string process_name(std::uint32_t pid) {
  auto bytes = read_file("/proc/" + std::to_string(pid) + "/comm", 64);
  if (!bytes) return {};
  while (!bytes->empty() && bytes->back() == '\n') bytes->pop_back();
  return *bytes;
}

// A core: its executable is program, or its executable's file name or its process name holds
// "core" (a launcher that hands over to an interpreter renames itself so), or its command line
// runs exactly program (a core that is a script). Its executable must be known: a process we
// cannot look into is never taken for ours.
bool runs_a_core(std::uint32_t pid, const fs::path& program) {
  std::error_code error;
  const auto exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
  if (error) return false;
  const auto program_path = resolved(program);
  if (!program_path.empty() && exe == program_path) return true;
  if (exe.filename().string().contains("core") || process_name(pid).contains("core")) return true;
  const auto args = command_line(pid);
  return !program_path.empty() && args.size() >= 2 && fs::path(args[1]).is_absolute() &&
         resolved(args[1]) == program_path;
}

// How long a killed leftover may take to end: its ports are free once it has.
constexpr int end_wait_ms = 2000;

}  // namespace

KillOutcome kill_if_running(std::uint32_t pid, const std::filesystem::path& program) {
  const Descriptor pinned(pidfd_open(static_cast<pid_t>(pid), 0));
  if (!pinned.valid()) return KillOutcome::not_running;
  if (!runs_a_core(pid, program)) return KillOutcome::other_program;
  pidfd_send_signal(pinned.get(), SIGKILL, nullptr, 0);
  // The pidfd turns readable when the process has ended.
  pollfd ended{pinned.get(), POLLIN, 0};
  while (::poll(&ended, 1, end_wait_ms) < 0 && errno == EINTR) {
  }
  return KillOutcome::killed;
}

}  // namespace app::platform
