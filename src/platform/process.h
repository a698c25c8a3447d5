#pragma once
// Child processes: started by path, their standard output and standard error
// read as lines on the worker pool, ended through a pidfd so a recycled process
// id is never signalled, and killed by the system when we end.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace app::platform {

struct Command {
  std::filesystem::path program;  // run as given; never looked up on PATH
  std::vector<std::string> args;
};

struct ExitStatus {
  std::optional<int> code;    // the child exited with this code
  std::optional<int> signal;  // a signal ended the child
  bool success() const { return code == 0; }
};

struct ProcessEvent {
  enum class Kind { Stdout, Stderr, Error, Terminated };
  Kind kind;
  std::string text;   // a line without its line feed, or an error text
  ExitStatus status;  // Terminated only
};

using ProcessEventHandler = std::function<void(const ProcessEvent&)>;

// How long the end of a child waits for its pipes to close: a grandchild that
// inherited them may hold them open for much longer than the child lives.
inline constexpr std::chrono::milliseconds pipe_drain_limit{500};

class Child : public std::enable_shared_from_this<Child> {
  struct Private {
    explicit Private() = default;
  };

 public:
  // Made only by spawn_process.
  Child(Private, int pid, int pidfd, int out_fd, int err_fd);
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  // A child that was never watched is killed and reaped with its handle.
  ~Child();

  std::uint32_t pid() const { return static_cast<std::uint32_t>(pid_); }

  // Sends SIGKILL through the pidfd. A child that has already ended counts as killed.
  std::expected<void, std::string> kill();

  // Starts delivering the child's events to handler, one at a time, on the
  // worker pool: every output line in the order each stream wrote them (a line
  // that is not UTF-8 becomes an Error event), then exactly one Terminated
  // event once the child has ended and both pipes are drained (or
  // pipe_drain_limit has passed). The handle stays alive until then. Only the
  // first call has any effect.
  void watch(ProcessEventHandler handler);

 private:
  friend std::expected<std::shared_ptr<Child>, std::string> spawn_process(const Command& command);

  int pid_;
  int pidfd_;
  int out_fd_;
  int err_fd_;
  std::mutex mutex_;  // guards watched_ and the descriptors handed to the watch
  bool watched_ = false;
};

// Starts the program with stdin from /dev/null, stdout and stderr on pipes,
// no other inherited descriptors, an empty signal mask and default signal
// actions. The child is entered in the registry of live children. It gets
// SIGKILL when the thread that started it ends (the system's parent-death
// signal; a process ending ends all its threads), so start children only from
// threads that live as long as the process: the pools and the main thread. A
// program that runs with file capabilities drops that signal at its exec.
std::expected<std::shared_ptr<Child>, std::string> spawn_process(const Command& command);

// Kills every child that is still alive (the exit path uses it).
void kill_all_children();

// The children spawned and not yet ended (or not yet released).
std::vector<std::shared_ptr<Child>> live_children();

struct CollectedOutput {
  ExitStatus status;
  std::vector<std::string> stdout_lines;  // valid UTF-8 lines only
  std::vector<std::string> stderr_lines;
};

// Runs the program to its end and collects its output. When it has not ended
// within limit it is killed and the result is an error. Blocks the calling
// thread: call it from the blocking pool, never from the worker pool.
std::expected<CollectedOutput, std::string> run_and_collect(const Command& command, std::chrono::milliseconds limit);

// The program called name shipped in the folder of our own executable.
std::expected<std::filesystem::path, std::string> resolve_sidecar(const std::string& name);

}  // namespace app::platform
