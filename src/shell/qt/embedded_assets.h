#pragma once
// The asset blob linked into the executable at build time.
#include <cstddef>
#include <span>

namespace app::shell {

std::span<const std::byte> embedded_assets();

}  // namespace app::shell
