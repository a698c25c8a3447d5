/*
 * Takes the kernel release and node name from uname, or nothing if it fails.
 */
#include "platform/system_names.h"

#include <sys/utsname.h>

namespace app::platform {

std::optional<SystemNames> system_names() {
  struct utsname names {};
  if (::uname(&names) != 0) return std::nullopt;
  return SystemNames{names.release, names.nodename};
}

}  // namespace app::platform
