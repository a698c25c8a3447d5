/*
 * Both parsers hand the text to inet_pton and return its bytes in network order, or nothing when
 * it refuses.
 */
#include "platform/ip_address.h"

#include <arpa/inet.h>

#include <string>

namespace app::platform {

std::optional<std::array<std::uint8_t, 4>> parse_ipv4(std::string_view text) {
  std::array<std::uint8_t, 4> bytes{};
  // inet_pton needs a terminated string, which a view does not promise.
  if (::inet_pton(AF_INET, std::string(text).c_str(), bytes.data()) != 1) return std::nullopt;
  return bytes;
}

std::optional<std::array<std::uint8_t, 16>> parse_ipv6(std::string_view text) {
  std::array<std::uint8_t, 16> bytes{};
  if (::inet_pton(AF_INET6, std::string(text).c_str(), bytes.data()) != 1) return std::nullopt;
  return bytes;
}

}  // namespace app::platform
