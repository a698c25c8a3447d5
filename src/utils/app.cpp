/*
 * Returns the version string that the build supplies as MORVANE_VERSION.
 */
#include "utils/app.h"

namespace app::utils::app {

std::string_view version() { return MORVANE_VERSION; }

}  // namespace app::utils::app
