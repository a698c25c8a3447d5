/*
 * Asks the kernel through the /proc/self/exe link, so neither argv nor the working directory plays
 * a part.
 */
#include "platform/executable.h"

#include <system_error>

namespace app::platform {

std::expected<std::filesystem::path, std::string> own_executable() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::unexpected("failed to find our own executable: " + error.message());
  return path;
}

}  // namespace app::platform
