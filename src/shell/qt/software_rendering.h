#pragma once
// How the window is drawn: without the GPU. See software_rendering.cpp.

namespace app::shell {

// Call before the application object is created.
void use_software_rendering();

}  // namespace app::shell
