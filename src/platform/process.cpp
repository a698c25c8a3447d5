#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// This glibc's header lacks the C linkage block.
extern "C" {
#include <sys/pidfd.h>
}

#include <cerrno>
#include <map>

#include "platform/child_registry.h"
#include "platform/executable.h"
#include "platform/os_error.h"

extern char** environ;

namespace app::platform {
namespace {

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// The posix_spawn attribute and file-action objects, released on every path.
struct SpawnSetup {
  posix_spawn_file_actions_t actions{};
  posix_spawnattr_t attributes{};
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
};

}  // namespace

Child::Child(Private, int pid, int pidfd, int out_fd, int err_fd)
    : pid_(pid), pidfd_(pidfd), out_fd_(out_fd), err_fd_(err_fd) {}

Child::~Child() {
  child_registry::remove(this);
  if (!watched_) {
    // Nobody reads its pipes or reaps it: end it here rather than leave a zombie.
    if (pidfd_ >= 0) pidfd_send_signal(pidfd_, SIGKILL, nullptr, 0);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  close_fd(out_fd_);
  close_fd(err_fd_);
  close_fd(pidfd_);
}

std::expected<void, std::string> Child::kill() {
  if (pidfd_send_signal(pidfd_, SIGKILL, nullptr, 0) == 0) return {};
  // ESRCH: the process has ended and was reaped; that is what a kill wants.
  if (errno == ESRCH) return {};
  return std::unexpected("failed to kill process " + std::to_string(pid_) + ": " + error_text(errno));
}

std::expected<std::shared_ptr<Child>, std::string> spawn_process(const Command& command, SpawnOptions options) {
  const std::string program = command.program.string();
  int out[2] = {-1, -1};
  int err[2] = {-1, -1};
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    const int error = errno;
    for (int* fd : {&out[0], &out[1], &err[0], &err[1]}) close_fd(*fd);
    return std::unexpected("failed to create pipes for \"" + program + "\": " + error_text(error));
  }

  SpawnSetup setup;
  posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&setup.actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&setup.actions, err[1], STDERR_FILENO);
  // Descriptors some library opened without close-on-exec stay with us.
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);
  sigset_t empty;
  sigemptyset(&empty);
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigmask(&setup.attributes, &empty);
  posix_spawnattr_setsigdefault(&setup.attributes, &all);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (options.own_session) flags |= POSIX_SPAWN_SETSID;
  posix_spawnattr_setflags(&setup.attributes, flags);

  std::vector<char*> argv;
  argv.reserve(command.args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& arg : command.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attributes, argv.data(), environ);
  close_fd(out[1]);
  close_fd(err[1]);
  if (spawned != 0) {
    close_fd(out[0]);
    close_fd(err[0]);
    return std::unexpected("failed to start \"" + program + "\": " + error_text(spawned));
  }

  // The child cannot be reaped before we do, so its pid still names it here.
  const int pidfd = pidfd_open(pid, 0);
  if (pidfd < 0) {
    const int error = errno;
    ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    close_fd(out[0]);
    close_fd(err[0]);
    return std::unexpected("failed to watch \"" + program + "\": " + error_text(error));
  }

  auto child = std::make_shared<Child>(Child::Private{}, pid, pidfd, out[0], err[0]);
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
