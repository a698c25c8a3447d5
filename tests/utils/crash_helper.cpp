// Usage: log_crash_helper <mode> <log folder> [argument]
//   start <dir> <unix seconds>   start logging as a start at that time would, log one line, end
//   thread <dir> <name or ->     an exception escapes a (named) thread
//   thread-int <dir>             an exception that is no std::exception escapes a thread
//   task <dir>                   an exception escapes a task body; the process goes on
//   signal <dir>                 SIGSEGV on the main thread
//   ended <dir> <signal number>  asked to end by that signal right after an info line
// Each crash comes right after an info line, which the log keeps in memory until
// it is flushed: the crash record must bring it out.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>

#include "runtime/logger.h"
#include "runtime/pools.h"
#include "runtime/thread_name.h"
#include "utils/log_panics.h"
#include "utils/logging.h"

namespace {

using namespace app;

void last_words() { runtime::logger("app")->info("about to crash"); }

// Waits until a file of the log folder holds the text.
void wait_until_logged(const std::string& dir, const std::string& text) {
  for (;;) {
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      std::ifstream file(entry.path(), std::ios::binary);
      const std::string content{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
      if (content.find(text) != std::string::npos) return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

[[noreturn]] void throw_from_worker() {
  last_words();
  throw std::runtime_error("boom: 42");
}

int run(const std::string& mode, const std::string& dir, const std::string& argument) {
  auto start = std::chrono::system_clock::now();
  if (mode == "start") start = std::chrono::system_clock::time_point(std::chrono::seconds(std::stoll(argument)));
  if (auto installed = utils::logging::init_log_at(dir, "2.3.3", start); !installed) {
    std::fprintf(stderr, "%s\n", installed.error().c_str());
    return 2;
  }
  utils::log_panics::install_panic_hook();
  runtime::set_thread_name("main");

  if (mode == "start") {
    runtime::logger("app")->info("started at {}", argument);
    return 0;
  }
  if (mode == "thread" || mode == "thread-int") {
    std::thread worker([&] {
      if (argument != "-") runtime::set_thread_name(argument);
      if (mode == "thread-int") {
        last_words();
        throw 42;
      }
      throw_from_worker();
    });
    worker.join();
    return 0;  // not reached: the escaping exception ends the process
  }
  if (mode == "task") {
    std::promise<void> ran;
    runtime::spawn([&ran] {
      ran.set_value();
      throw_from_worker();
    });
    ran.get_future().wait();
    // The record is flushed as soon as it is written; the next line must come after it however
    // long the worker takes to write it.
    wait_until_logged(dir, "panicked at");
    runtime::logger("app")->info("still running");
    return 0;
  }
  if (mode == "ended") {
    runtime::logger("app")->info("asked to end");
    std::raise(std::stoi(argument));
    return 0;
  }
  if (mode == "signal") {
    last_words();
    std::raise(SIGSEGV);
    return 0;
  }
  return 3;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 3;
  return run(argv[1], argv[2], argc > 3 ? argv[3] : "");
}
