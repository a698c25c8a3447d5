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
  // Runs before every start, a restart or a recovery included: writes the file
  // the core reads. Its failure is the text the start reports. None: nothing runs.
  std::function<std::expected<void, std::string>()> prepare = nullptr;
};

// The two cores of the application: the program "core" beside our executable,
// run with its home folder and configuration file from Path. The main core's
// file is written afresh from what the client put in force before each start.
CoreLaunch main_core_launch();
CoreLaunch extra_core_launch();

// Runs action on the blocking pool once delay has passed: starting a core
// writes its file and may wait for the configuration's update lock.
void run_after(std::chrono::milliseconds delay, std::function<void()> action);

}  // namespace app::clash
