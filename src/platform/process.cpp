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
  if (!err) return std::unexpected("failed to create pipes for \"" + program + "\": " + error_text(err.error()));

  SpawnSetup setup;
  posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&setup.actions, out->write.get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&setup.actions, err->write.get(), STDERR_FILENO);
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
  // Only the child writes: the reading ends see the end of its output once it is gone.
  (void)out->write.close();
  (void)err->write.close();
  if (spawned != 0) return std::unexpected("failed to start \"" + program + "\": " + error_text(spawned));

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
