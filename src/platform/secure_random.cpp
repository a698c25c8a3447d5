/*
 * Fills the caller's span from getrandom, which may deliver fewer bytes than asked.
 */
#include "platform/secure_random.h"

#include <sys/random.h>

#include <cerrno>

#include "platform/os_error.h"

namespace app::platform {

std::expected<void, std::string> fill_secure_random(std::span<std::byte> bytes) {
  while (!bytes.empty()) {
    const ssize_t got = ::getrandom(bytes.data(), bytes.size(), 0);
    // A short read only advances the span; the loop asks for the rest.
    if (got > 0) {
      bytes = bytes.subspan(static_cast<std::size_t>(got));
    } else if (errno != EINTR) {
      return std::unexpected(last_error_text());
    }
  }
  return {};
}

}  // namespace app::platform
