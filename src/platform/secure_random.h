#pragma once
// The kernel's cryptographically secure random source.
#include <cstddef>
#include <expected>
#include <span>
#include <string>

namespace app::platform {

// Fills bytes whole; fails only when the kernel's source itself fails.
std::expected<void, std::string> fill_secure_random(std::span<std::byte> bytes);

}  // namespace app::platform
