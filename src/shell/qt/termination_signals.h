#pragma once
// Ctrl-C in a terminal, a service manager's stop or the end of the desktop
// session end the client through its exit path, so the system proxy is
// switched off and the cores are stopped instead of being left behind.
namespace app::shell {

// Once, after the exit path's steps are installed.
void end_on_termination_signals();

}  // namespace app::shell
