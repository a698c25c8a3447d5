#pragma once
// OpenGL renderers that draw on the CPU: through them the engine's GPU path costs more than its
// software compositor.
#include <string_view>

namespace app::shell {

bool is_software_renderer(std::string_view gl_renderer);

}  // namespace app::shell
