#pragma once
// IP address texts as the system's own parser reads them.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace app::platform {

// Dotted-quad IPv4 ("192.0.2.1"), exactly four decimal parts.
std::optional<std::array<std::uint8_t, 4>> parse_ipv4(std::string_view text);

// An IPv6 address in any of its text forms, without brackets or zone.
std::optional<std::array<std::uint8_t, 16>> parse_ipv6(std::string_view text);

}  // namespace app::platform
