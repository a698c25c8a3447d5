#pragma once
// The one way an operating-system error number becomes text.
#include <string>

namespace app::platform {

// The system's text for an error number, as strerror gives it ("No such file or directory").
std::string error_text(int code);

// error_text of errno as it stands now.
std::string last_error_text();

}  // namespace app::platform
