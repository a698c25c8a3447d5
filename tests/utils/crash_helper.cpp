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
#include <future>
#include <memory>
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

[[noreturn]] void throw_from_worker() {
  last_words();
  throw std::runtime_error("boom: 42");
}

// Keeps its promise when the last holder lets go of it.
class PromiseKeptOnRelease {
 public:
  explicit PromiseKeptOnRelease(std::promise<void>& promise) : promise_(promise) {}
  PromiseKeptOnRelease(const PromiseKeptOnRelease&) = delete;
  PromiseKeptOnRelease& operator=(const PromiseKeptOnRelease&) = delete;
  ~PromiseKeptOnRelease() { promise_.set_value(); }

 private:
  std::promise<void>& promise_;
};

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
    // The pool lets go of a task's body once the task has ended, its failure reported.
    std::promise<void> task_ended;
    auto released_with_the_body = std::make_shared<PromiseKeptOnRelease>(task_ended);
    runtime::spawn([released_with_the_body] { throw_from_worker(); });
    released_with_the_body.reset();
    task_ended.get_future().wait();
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
