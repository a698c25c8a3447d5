#pragma once
// The process's start-up after the single-instance decision: the Qt
// application, the shell, the setup step and the event loop.
#include <functional>
#include <optional>

#include "runtime/asio.h"

namespace app::shell {

// Steps a build adds around the setup step; the test build's client installs
// its fault triggers here, the installed client none.
struct StartupExtras {
  // On the main thread once the shell and the bridge exist, before the setup step.
  std::function<void()> when_shell_ready;
  // On the blocking pool, first in the core part of the setup step.
  std::function<void()> before_core_setup;
};

// Runs the client; returns the process status. singleton_acceptor is the
// single-instance port when start-up could bind it.
[[noreturn]] void run_client(int argc, char** argv,
                             std::optional<runtime::asio::ip::tcp::acceptor> singleton_acceptor,
                             StartupExtras extras = {});

}  // namespace app::shell
