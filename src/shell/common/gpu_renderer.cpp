/*
 * Compares in lower case and anywhere in the name, so "Mesa LLVMpipe" counts as software; an empty
 * name counts too, since nothing then shows that a GPU is drawing.
 */
#include "shell/common/gpu_renderer.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace app::shell {

bool is_software_renderer(std::string_view gl_renderer) {
  std::string name(gl_renderer);
  std::ranges::transform(name, name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  constexpr std::array<std::string_view, 5> software{"llvmpipe", "softpipe", "swrast", "swiftshader", "software rasterizer"};
  return name.empty() || std::ranges::any_of(software, [&](std::string_view kind) { return name.contains(kind); });
}

}  // namespace app::shell
