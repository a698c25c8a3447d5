#pragma once
// A failure that stops the client at start, told on the desktop too: a
// client started from a menu has no terminal to print to.
#include <string>

namespace app::shell {

// Main thread, with the application object made. Waits until the user closes
// the message; without a screen (the offscreen platform) it shows nothing.
void tell_start_failure(const std::string& text);

}  // namespace app::shell
