/*
 * Writes the text to a temporary file, then sets the mode, flushes, closes and renames, each step
 * running only if those before it succeeded. The close alone always runs, and the first error is
 * the one returned.
 */
#include "platform/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace app::platform::replace_file {
namespace {

std::string system_error(int code) { return std::strerror(code); }

std::expected<void, std::string> write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(system_error(errno));
    }
    // A write may take only part: after 4 of 10 bytes the loop goes on with the remaining 6.
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

}  // namespace

std::expected<void, std::string> replace_file(const std::filesystem::path& file, std::string_view text,
                                              std::optional<mode_t> mode) {
  // It lies in the target's own folder because rename cannot cross file systems. mkostemp
  // overwrites the X's in place, so the string then holds the real name.
  std::string temporary = (file.parent_path() / (file.filename().native() + ".XXXXXX")).native();
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return std::unexpected(system_error(errno));
  auto written = write_all(fd, text);
  if (written && mode && ::fchmod(fd, *mode) != 0) written = std::unexpected(system_error(errno));
  if (written && ::fsync(fd) != 0) written = std::unexpected(system_error(errno));
  if (::close(fd) != 0 && written) written = std::unexpected(system_error(errno));
  if (written && ::rename(temporary.c_str(), file.c_str()) != 0) written = std::unexpected(system_error(errno));
  if (!written) ::unlink(temporary.c_str());
  return written;
}

}  // namespace app::platform::replace_file
