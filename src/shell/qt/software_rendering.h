#pragma once
// How the window is drawn: without the GPU. See software_rendering.cpp.
#include <string_view>

namespace app::shell {

// Call before the application object is created.
void use_software_rendering();

// The warnings Qt and its web engine print when they look for an OpenGL
// context that software drawing left out on purpose.
bool is_software_drawing_notice(std::string_view message);

}  // namespace app::shell
