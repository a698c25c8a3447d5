/*
 * Tries mkdir first and looks at what is there only when that fails, so no earlier check can go
 * stale.
 */
#include "platform/directory.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/os_error.h"

namespace app::platform {

std::expected<void, std::string> make_private_directory(const std::filesystem::path& dir) {
  if (::mkdir(dir.c_str(), 0700) == 0) return {};
  // Saved at once, because stat may overwrite errno.
  const int code = errno;
  struct stat status {};
  if (code == EEXIST && ::stat(dir.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) return {};
  return std::unexpected(error_text(code == EEXIST ? ENOTDIR : code));
}

}  // namespace app::platform
