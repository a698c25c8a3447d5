/*
 * Tries the directory's renderD entries until one opens for reading and writing; a directory that
 * cannot be read counts as having none.
 */
#include "platform/render_nodes.h"

#include <fcntl.h>
#include <unistd.h>

#include <system_error>

namespace app::platform {

bool has_usable_render_node(const std::filesystem::path& dri) {
  std::error_code error;
  for (std::filesystem::directory_iterator entries(dri, error), end; !error && entries != end; entries.increment(error)) {
    if (!entries->path().filename().string().starts_with("renderD")) continue;
    const int node = ::open(entries->path().c_str(), O_RDWR | O_CLOEXEC);
    // One refused node does not decide it; another GPU's may open.
    if (node < 0) continue;
    ::close(node);
    return true;
  }
  return false;
}

}  // namespace app::platform
