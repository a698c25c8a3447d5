#pragma once
// How the window is drawn: composited by the GPU where the machine has a working one, else by
// the CPU. See rendering.cpp.
#include <string_view>

namespace app::shell {

enum class Rendering { gpu, software };

// Before the application object is created: without a usable GPU the software path is set up.
void choose_rendering();

// After the application object is created and before the first window: a GPU whose OpenGL
// renderer draws on the CPU gets the software path after all. Returns the path taken.
Rendering confirm_rendering();

std::string_view rendering_name(Rendering rendering);

// The warnings Qt and its web engine print when they look for an OpenGL
// context that software drawing left out on purpose.
bool is_software_drawing_notice(std::string_view message);

}  // namespace app::shell
