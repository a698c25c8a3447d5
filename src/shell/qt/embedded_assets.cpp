#include "shell/qt/embedded_assets.h"

// The packer's output is placed in the read-only data of the program; nothing
// is unpacked to disk. MORVANE_ASSET_PACK is the blob's path, given by the build.
__asm__(
    ".section .rodata\n"
    ".balign 16\n"
    ".global morvane_asset_pack_begin\n"
    "morvane_asset_pack_begin:\n"
    ".incbin \"" MORVANE_ASSET_PACK "\"\n"
    ".global morvane_asset_pack_end\n"
    "morvane_asset_pack_end:\n"
    ".byte 0\n"
    ".previous\n");

extern "C" const std::byte morvane_asset_pack_begin[];
extern "C" const std::byte morvane_asset_pack_end[];

namespace app::shell {

std::span<const std::byte> embedded_assets() {
  return {morvane_asset_pack_begin, static_cast<std::size_t>(morvane_asset_pack_end - morvane_asset_pack_begin)};
}

}  // namespace app::shell
