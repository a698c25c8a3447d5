#pragma once
// The process's start-up after the single-instance decision: the Qt
// application, the shell, the setup step and the event loop.
#include <optional>

#include "runtime/asio.h"

namespace app::shell {

// Runs the client; returns the process status. singleton_acceptor is the
// single-instance port when start-up could bind it.
[[noreturn]] void run_client(int argc, char** argv,
                             std::optional<runtime::asio::ip::tcp::acceptor> singleton_acceptor);

}  // namespace app::shell
