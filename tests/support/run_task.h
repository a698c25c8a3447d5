#pragma once
// Running the client's coroutines from a test, and a stand-in core program
// with its fault switches set.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>

#include "runtime/asio.h"
#include "runtime/pools.h"

namespace app::support {

// Runs the task on the worker pool and waits for its result.
template <class T>
T run_task(runtime::Task<T> task) {
  return runtime::asio::co_spawn(runtime::io(), std::move(task), runtime::asio::use_future).get();
}

// A program "core" in dir that runs the stand-in core with the given environment assignments.
inline std::filesystem::path standin_core(const std::filesystem::path& dir, const std::string& env = "",
                                          const std::string& name = "core") {
  const char* source = std::getenv("MORVANE_SOURCE_DIR");
  const auto entry = std::filesystem::path(source ? source : ".") / "testing" / "standin-core" / "bin" / "core";
  const auto program = dir / name;
  std::ofstream(program) << "#!/bin/sh\n" << env << (env.empty() ? "" : " ") << "exec node \"" << entry.string()
                         << "\" \"$@\"\n";
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  return program;
}

}  // namespace app::support
