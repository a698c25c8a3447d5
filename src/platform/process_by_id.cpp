#include "platform/process_by_id.h"

#include <signal.h>
#include <unistd.h>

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

bool runs_program(std::uint32_t pid, const fs::path& program) {
  const auto program_path = resolved(program);
  if (program_path.empty()) return false;
  std::error_code error;
  const auto exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
  if (!error && exe == program_path) return true;
  const auto args = command_line(pid);
  return args.size() >= 2 && fs::path(args[1]).is_absolute() && resolved(args[1]) == program_path;
}

}  // namespace

KillOutcome kill_if_running(std::uint32_t pid, const std::filesystem::path& program) {
  const Descriptor pinned(pidfd_open(static_cast<pid_t>(pid), 0));
  if (!pinned.valid()) return KillOutcome::not_running;
  if (!runs_program(pid, program)) return KillOutcome::other_program;
  pidfd_send_signal(pinned.get(), SIGKILL, nullptr, 0);
  return KillOutcome::killed;
}

}  // namespace app::platform
