#pragma once
// Whether the machine offers its GPU to this user: a DRM render node that opens for reading and
// writing. Without one no hardware OpenGL driver can work here.
#include <filesystem>

namespace app::platform {

bool has_usable_render_node(const std::filesystem::path& dri = "/dev/dri");

}  // namespace app::platform
