#pragma once
// Fatal signals and the signals that ask a process to end.
#include <chrono>
#include <string_view>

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

// For a crash handler: whatever it meets, the process ends (by SIGALRM) once
// limit has passed.
void end_process_within(std::chrono::seconds limit);

}  // namespace app::platform
