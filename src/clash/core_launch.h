#pragma once
// What a core manager needs to know about its core: how to start it, where it
// records its process id, and how long it waits before bringing it back.
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/process.h"

namespace app::clash {

struct CoreLaunch {
  // The program and its arguments; a failure is the text a start reports.
  std::function<std::expected<platform::Command, std::string>()> command;
  std::filesystem::path pid_file;
  std::chrono::milliseconds recover_delay{6000};
};

// The two cores of the application: the program "core" beside our executable,
// run with its home folder and configuration file from Path.
CoreLaunch main_core_launch();
CoreLaunch extra_core_launch();

// Runs action on the worker pool once delay has passed.
void run_after(std::chrono::milliseconds delay, std::function<void()> action);

}  // namespace app::clash
