/*
 * Turns error numbers into text; errno must be read before another call changes it.
 */
#include "platform/os_error.h"

#include <cerrno>
#include <system_error>

namespace app::platform {

std::string error_text(int code) { return std::generic_category().message(code); }

std::string last_error_text() { return error_text(errno); }

}  // namespace app::platform
