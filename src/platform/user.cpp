/*
 * Reads the real user's home from the user database through the reentrant getpwuid_r.
 */
#include "platform/user.h"

#include <pwd.h>
#include <unistd.h>

#include <string>

namespace app::platform {

std::optional<std::filesystem::path> home_from_user_database() {
  const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf may return -1 for no fixed limit.
  std::string buffer(size > 0 ? static_cast<std::size_t>(size) : 16384U, '\0');
  passwd entry{};
  passwd* found = nullptr;
  // A missing entry also returns 0, but leaves found null.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/')
    return std::filesystem::path(found->pw_dir);
  return std::nullopt;
}

}  // namespace app::platform
