#include "clash/pid_file.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <vector>

// This glibc's header lacks the C linkage block.
extern "C" {
#include <sys/pidfd.h>
}

namespace app::clash {
namespace {

namespace fs = std::filesystem;

std::expected<std::string, std::string> read_small_file(const fs::path& path, std::size_t limit) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected("failed to open " + path.string() + ": " + std::strerror(errno));
  std::string bytes;
  char buffer[256];
  for (;;) {
    const auto got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int error = errno;
      ::close(fd);
      return std::unexpected("failed to read " + path.string() + ": " + std::strerror(error));
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
    if (bytes.size() > limit) break;
  }
  ::close(fd);
  return bytes;
}

// The file's path as the system resolves it, or empty when it cannot.
fs::path resolved(const fs::path& path) {
  std::error_code error;
  auto result = fs::canonical(path, error);
  return error ? fs::path{} : result;
}

std::vector<std::string> command_line(std::uint32_t pid) {
  const auto bytes = read_small_file("/proc/" + std::to_string(pid) + "/cmdline", 64 * 1024);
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

bool runs_core(std::uint32_t pid, const fs::path& core) {
  const auto core_path = resolved(core);
  if (core_path.empty()) return false;
  std::error_code error;
  const auto exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
  if (!error && exe == core_path) return true;
  // A script core runs under its interpreter with its own path as the first argument.
  const auto args = command_line(pid);
  if (args.size() >= 2 && fs::path(args[1]).is_absolute() && resolved(args[1]) == core_path) return true;
  return false;
}

}  // namespace

void write_pid_file(const fs::path& file, std::uint32_t pid, spdlog::logger& log) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    log.error("failed to create the pid file");
    return;
  }
  const auto text = std::to_string(pid);
  if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    log.error("failed to write pid to the file");
  }
  ::close(fd);
}

void remove_pid_file(const fs::path& file, spdlog::logger& log) {
  std::error_code error;
  fs::remove(file, error);
  if (error) log.error("failed to remove the pid file: {}", error.message());
}

std::expected<std::uint32_t, std::string> parse_pid(std::string_view text) {
  std::string_view digits = text;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return std::unexpected("cannot parse a process id from \"" + std::string(text) + "\"");
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error == std::errc::result_out_of_range) {
    return std::unexpected("process id too large: \"" + std::string(text) + "\"");
  }
  if (error != std::errc{} || end != digits.data() + digits.size()) {
    return std::unexpected("invalid digit in process id \"" + std::string(text) + "\"");
  }
  return value;
}

Leftover kill_leftover_core(const fs::path& pid_file, const fs::path& core_program, spdlog::logger& log) {
  std::error_code error;
  if (!fs::exists(pid_file, error)) return Leftover::NoPidFile;
  // A pid file is a few bytes; anything longer is not one and need not be read whole.
  const auto bytes = read_small_file(pid_file, 64);
  if (!bytes) {
    log.error("{}", bytes.error());
    return Leftover::Unreadable;
  }
  const auto pid = parse_pid(*bytes);
  if (!pid) {
    log.error("{}", pid.error());
    return Leftover::Unparsable;
  }
  // Pin the process first: whatever the checks below find, the kill can only
  // reach the process that had this id when it was pinned.
  const int pidfd = pidfd_open(static_cast<pid_t>(*pid), 0);
  if (pidfd < 0) return Leftover::NotRunning;
  Leftover outcome = Leftover::NotOurCore;
  if (runs_core(*pid, core_program)) {
    log.info("kill old clash process");
    pidfd_send_signal(pidfd, SIGKILL, nullptr, 0);
    outcome = Leftover::Killed;
  }
  ::close(pidfd);
  return outcome;
}

}  // namespace app::clash
