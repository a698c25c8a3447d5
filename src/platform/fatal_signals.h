#pragma once
// Fatal signals and the stack at the moment of a crash.
#include <string>
#include <string_view>
#include <vector>

namespace app::platform {

// Calls handler on SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT, on a stack of
// its own for the installing thread (so that its stack overflow can still be
// reported). The default action is back in place when handler runs; it ends
// by calling reraise and returning.
void on_fatal_signals(void (*handler)(int signal));

// Calls handler on SIGTERM, SIGINT and SIGHUP, the signals that ask a process
// to end. As above, the default action is back in place when handler runs,
// and it ends by calling reraise.
void on_termination_signals(void (*handler)(int signal));

// "SIGSEGV" and the like for the signals above, "signal" for any other.
std::string_view fatal_signal_name(int signal);

// Raises the signal again with its default action, which ends the process
// the way the signal would have as soon as the handler returns.
void reraise(int signal);

// The calling thread's stack as symbol lines
// ("object(function+0xoffset) [0xaddress]", C++ names as source writes them),
// innermost first, starting with the caller of stack_symbols.
std::vector<std::string> stack_symbols();

}  // namespace app::platform
