#include "clash/config/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "clash/rest_api_common.h"
#include "platform/process.h"
#include "runtime/logger.h"
#include "utils/path.h"

namespace app::clash::config::files {
namespace {

std::string os_error(int error) { return std::generic_category().message(error); }

std::expected<void, std::string> write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const auto written = ::write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(os_error(errno));
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

std::expected<void, std::string> write_and_close(int fd, std::string_view text) {
  auto written = write_all(fd, text);
  const int closed = ::close(fd);
  if (!written) return written;
  if (closed != 0) return std::unexpected(os_error(errno));
  return {};
}

}  // namespace

fs::path temp_path(const fs::path& final_path) {
  auto temp = final_path;
  utils::path::append_extension(temp, "tmp");
  return temp;
}

std::expected<void, std::string> write_private(const fs::path& path, std::string_view text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(os_error(errno));
  // A file left by an older run may have wider rights; the secret is in it.
  if (::fchmod(fd, 0600) != 0) {
    const int error = errno;
    ::close(fd);
    return std::unexpected(os_error(error));
  }
  return write_and_close(fd, text);
}

std::expected<void, std::string> append_existing(const fs::path& path, std::string_view text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) return std::unexpected(os_error(errno));
  return write_and_close(fd, text);
}

std::expected<std::string, std::string> read_text(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(os_error(errno));
  std::string text;
  char buffer[65536];
  for (;;) {
    const auto got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      return std::unexpected(os_error(error));
    }
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return text;
}

std::expected<void, std::string> test_config_with_core(const CoreTest& test, const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::unexpected(std::string("config not exist"));
  auto program = test.program();
  if (!program) return std::unexpected(program.error());
  auto home = utils::path::path_to_text(test.home);
  if (!home) return std::unexpected(home.error());
  auto file = utils::path::path_to_text(path);
  if (!file) return std::unexpected(file.error());
  auto run = platform::run_and_collect({*program, {"-t", "-d", *home, "-f", *file}}, test.limit);
  if (!run) return std::unexpected(run.error());
  if (run->status.success()) return {};
  std::string output;
  for (const auto& line : run->stdout_lines) output += line + "\n";
  return std::unexpected(output);
}

std::expected<std::unique_lock<std::timed_mutex>, std::string> begin_run(const ConfigTarget& target) {
  std::unique_lock lock(*target.serial, pipeline_wait_limit);
  if (!lock.owns_lock()) {
    return std::unexpected(std::string("another update of this core's configuration is still running"));
  }
  return lock;
}

std::expected<void, std::string> check_rename_reload(const ConfigTarget& target, const fs::path& temp) {
  if (auto checked = target.check(temp); !checked) {
    return std::unexpected("Valid clash config failed. " + checked.error());
  }
  std::error_code error;
  fs::rename(temp, target.config_path, error);
  if (error) {
    return std::unexpected("Rename clash config from `" + temp.string() + "` to `" + target.config_path.string() +
                           "` failed. " + error.message());
  }
  auto path = utils::path::path_to_text(target.config_path);
  if (!path) return std::unexpected(path.error());

  bool must_succeed = false;
  if (target.core_running) {
    const auto running = target.core_running();
    if (running && !*running) return {};
    // When the core's state cannot be read the reload is still tried, and only logged.
    must_succeed = running.has_value();
  }
  auto reloaded = rest_api_common::put_configs(rest_api_common::endpoint_for(target.info), *path);
  if (!reloaded) {
    runtime::logger(target.log_target)->error("{}", reloaded.error());
    if (must_succeed) return std::unexpected(reloaded.error());
  }
  return {};
}

}  // namespace app::clash::config::files
