#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

// This glibc's header lacks the C linkage block.
extern "C" {
#include <sys/pidfd.h>
}

#include <cerrno>
#include <climits>

#include "platform/child_registry.h"
#include "platform/environment.h"
#include "platform/executable.h"
#include "platform/os_error.h"

namespace app::platform {
namespace {

struct Pipe {
  Descriptor read;
  Descriptor write;
};

// A pipe whose ends are closed on exec; the failure is the error number.
std::expected<Pipe, int> open_pipe() {
  int ends[2] = {-1, -1};
  if (::pipe2(ends, O_CLOEXEC) != 0) return std::unexpected(errno);
  return Pipe{Descriptor(ends[0]), Descriptor(ends[1])};
}

// What the child needs between fork and exec, all prepared by the parent: after a fork in a
// threaded process the child may only make system calls (no allocation, no locks).
struct ChildSetup {
  const char* program;
  char* const* argv;
  char* const* envp;
  pid_t parent;
  bool tied_to_parent;  // ended by the system when the client ends
  bool own_session;
  int out;     // write ends of the output pipes
  int err;
  int report;  // close-on-exec: an exec that fails writes its errno here
};

[[noreturn]] void fail_in_child(int report) {
  const int error = errno;
  (void)!::write(report, &error, sizeof error);
  ::_exit(127);
}

[[noreturn]] void become_child(const ChildSetup& setup) {
  if (setup.tied_to_parent) {
    // The child ends with us, however we end: a killed or crashed client leaves no core behind.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail_in_child(setup.report);
    // We may have died before the request took effect; then we would never send the signal.
    if (::getppid() != setup.parent) ::_exit(127);
  }
  // Signals of the client's terminal (Ctrl-C) then miss it.
  if (setup.own_session && ::setsid() < 0) fail_in_child(setup.report);

  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  for (int signal = 1; signal < NSIG; ++signal) {
    // The C library refuses its own two real-time signals; they stay as they are.
    if (signal != SIGKILL && signal != SIGSTOP) ::sigaction(signal, &standard, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);

  const int input = ::open("/dev/null", O_RDONLY);
  if (input < 0 || ::dup2(input, STDIN_FILENO) < 0) fail_in_child(setup.report);
  if (::dup2(setup.out, STDOUT_FILENO) < 0 || ::dup2(setup.err, STDERR_FILENO) < 0) fail_in_child(setup.report);
  // Descriptors some library opened without close-on-exec stay with us; the report pipe closes at exec.
  const auto report = static_cast<unsigned>(setup.report);
  if (report > STDERR_FILENO + 1) ::close_range(STDERR_FILENO + 1, report - 1, 0);
  ::close_range(report + 1, UINT_MAX, 0);

  ::execve(setup.program, setup.argv, setup.envp);
  fail_in_child(setup.report);
}

// Forks and execs; the child's errno when it could not run the program. The write end of
// the report pipe is closed here once the child has its copy.
std::expected<pid_t, int> fork_and_exec(const ChildSetup& prepared, Pipe& report) {
  // No handler of ours may run in the child before it has reset them: every signal waits
  // until the fork is over (the child unblocks them after the reset).
  sigset_t all;
  sigfillset(&all);
  sigset_t previous;
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  // _Fork runs no fork handlers of the libraries in this process.
  const pid_t pid = ::_Fork();
  if (pid == 0) become_child(prepared);
  const int fork_error = errno;
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  (void)report.write.close();
  if (pid < 0) return std::unexpected(fork_error);

  int child_error = 0;
  ssize_t got = 0;
  do {
    got = ::read(report.read.get(), &child_error, sizeof child_error);
  } while (got < 0 && errno == EINTR);
  if (got <= 0) return pid;  // closed by the exec: the program runs
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return std::unexpected(child_error);
}

}  // namespace

Child::Child(Private, int pid, Descriptor pidfd, Descriptor out, Descriptor err)
    : pid_(pid), pidfd_(std::move(pidfd)), out_(std::move(out)), err_(std::move(err)) {}

Child::~Child() {
  child_registry::remove(this);
  if (!watched_) {
    // Nobody reads its pipes or reaps it: end it here rather than leave a zombie.
    if (pidfd_.valid()) pidfd_send_signal(pidfd_.get(), SIGKILL, nullptr, 0);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

std::expected<void, std::string> Child::kill() {
  if (pidfd_send_signal(pidfd_.get(), SIGKILL, nullptr, 0) == 0) return {};
  // ESRCH: the process has ended and was reaped; that is what a kill wants.
  if (errno == ESRCH) return {};
  return std::unexpected("failed to kill process " + std::to_string(pid_) + ": " + error_text(errno));
}

std::expected<std::shared_ptr<Child>, std::string> spawn_process(const Command& command, SpawnOptions options) {
  const std::string program = command.program.string();
  auto out = open_pipe();
  auto err = out ? open_pipe() : std::unexpected(out.error());
  auto report = err ? open_pipe() : std::unexpected(err.error());
  if (!report) return std::unexpected("failed to create pipes for \"" + program + "\": " + error_text(report.error()));

  std::vector<char*> argv;
  argv.reserve(command.args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& arg : command.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  const auto user_environment = environment::user_environment();

  // A program the user goes on using is not ended with the client.
  const ChildSetup setup{program.c_str(),     argv.data(),      user_environment.entries(), ::getpid(),
                         !options.outlives_client, options.own_session, out->write.get(), err->write.get(),
                         report->write.get()};
  const auto forked = fork_and_exec(setup, *report);
  // Only the child writes: the reading ends see the end of its output once it is gone.
  (void)out->write.close();
  (void)err->write.close();
  if (!forked) return std::unexpected("failed to start \"" + program + "\": " + error_text(forked.error()));
  const pid_t pid = *forked;

  // The child cannot be reaped before we do, so its pid still names it here.
  Descriptor pidfd(pidfd_open(pid, 0));
  if (!pidfd.valid()) {
    const int error = errno;
    ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return std::unexpected("failed to watch \"" + program + "\": " + error_text(error));
  }

  auto child =
      std::make_shared<Child>(Child::Private{}, pid, std::move(pidfd), std::move(out->read), std::move(err->read));
  if (!options.outlives_client) child_registry::add(child);
  return child;
}

void kill_all_children() {
  for (const auto& child : child_registry::snapshot()) (void)child->kill();
}

std::vector<std::shared_ptr<Child>> live_children() { return child_registry::snapshot(); }

std::expected<std::filesystem::path, std::string> resolve_sidecar(const std::string& name) {
  const auto self = own_executable();
  if (!self) return std::unexpected(self.error());
  auto program = self->parent_path() / name;
  if (::access(program.c_str(), X_OK) != 0) {
    return std::unexpected("cannot run the program \"" + program.string() + "\": " + error_text(errno));
  }
  return program;
}

}  // namespace app::platform
