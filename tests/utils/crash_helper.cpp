// Usage: log_crash_helper <mode> <log folder> [argument]
//   start <dir> <unix seconds>   start logging as a start at that time would, log one line, end
//   thread <dir> <name or ->     an exception escapes a (named) thread
//   thread-int <dir>             an exception that is no std::exception escapes a thread
//   task <dir>                   an exception escapes a task body; the process goes on
//   signal <dir>                 SIGSEGV on the main thread
//   allocator-held <dir>         SIGSEGV on the main thread while another thread holds the allocator's lock
//   ended <dir> <signal number>  asked to end by that signal right after an info line
// Each crash comes right after an info line, which the log keeps in memory until
// it is flushed: the crash record must bring it out.
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <charconv>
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

// Whether the thread is inside write(2) now, read without allocating.
bool in_write(pid_t thread) {
  std::array<char, 64> path{};
  const std::string_view prefix = "/proc/self/task/";
  auto at = std::copy(prefix.begin(), prefix.end(), path.begin());
  at = std::to_chars(at, path.end() - 16, thread).ptr;
  const std::string_view suffix = "/syscall";
  std::copy(suffix.begin(), suffix.end(), at);
  const int fd = ::open(path.data(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::array<char, 64> text{};
  const ssize_t read = ::read(fd, text.data(), text.size());
  ::close(fd);
  return read > 2 && text[0] == '1' && text[1] == ' ';  // the number of write(2), then its arguments
}

// Leaves a thread holding the allocator's lock for good: malloc_stats takes
// the lock of each heap and prints under it to standard error, which becomes a
// full pipe that nobody reads. Returns once that thread is stuck in the write.
void hold_the_allocator() {
  std::array<int, 2> ends{};
  if (::pipe2(ends.data(), O_NONBLOCK) != 0) std::abort();
  const std::array<char, 4096> filler{};
  while (::write(ends[1], filler.data(), filler.size()) > 0) {
  }
  ::fcntl(ends[1], F_SETFL, 0);
  ::dup2(ends[1], STDERR_FILENO);
  static std::atomic<pid_t> holder{0};
  std::thread([] {
    holder = ::gettid();
    ::malloc_stats();
  }).detach();
  // From here on nothing may allocate: the allocator may be held already.
  while (holder == 0 || !in_write(holder)) ::usleep(1000);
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
  if (mode == "signal" || mode == "allocator-held") {
    last_words();
    if (mode == "allocator-held") hold_the_allocator();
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
