#pragma once
// The one way the client ends while it runs: save the window position, switch
// the system proxy off, stop the cores, close the windows, end with status 0.
#include <expected>
#include <functional>
#include <string>

namespace app::shell {

// The steps other subsystems contribute; each is optional until its owner
// installs it, and none of them may stop the exit.
struct ExitSteps {
  // Runs on the main thread.
  std::function<std::expected<void, std::string>()> save_window_position;
  std::function<void()> stop_system_proxy_guard;
  std::function<std::expected<void, std::string>()> system_proxy_off;
  std::function<void()> stop_main_core;
  std::function<void()> kill_child_processes;
};

void install_exit_steps(ExitSteps steps);

// Any thread. Never returns to its caller, except on the main thread, where it
// returns into the event loop, which then ends and the process with it.
void clean_and_exit();

// For main() once the event loop has ended: when the loop ended by itself
// (not through clean_and_exit), runs the exit path's steps now. The windows
// and the web engine are then torn down by main() before end_process.
void exit_path_after_loop();

// Ends the process with status: logs flushed, nothing else unwound.
[[noreturn]] void end_process(int status);

}  // namespace app::shell
