/*
 * Installs handlers for crash and termination signals and helps them end the process by the
 * signal's default action. The handlers are one-shot: SA_RESETHAND restores the default on entry,
 * and reraise then sends the signal again.
 */
#include "platform/fatal_signals.h"

#include <signal.h>
#include <unistd.h>

#include <array>

namespace app::platform {

void on_fatal_signals(void (*handler)(int signal)) {
  // Room for the crash record's work as well as the overflowed stack's report: naming a frame
  // demangles on the stack.
  static std::array<char, 1024 * 1024> alternate_stack{};
  stack_t stack{};
  stack.ss_sp = alternate_stack.data();
  stack.ss_size = alternate_stack.size();
  sigaltstack(&stack, nullptr);

  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // SA_ONSTACK selects the stack registered above; after an overflow the thread's own has no room
  // for the handler's frame.
  action.sa_flags = static_cast<int>(SA_RESETHAND | SA_ONSTACK);
  for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(signal, &action, nullptr);
}

void on_termination_signals(void (*handler)(int signal)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = static_cast<int>(SA_RESETHAND);
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
}

std::string_view fatal_signal_name(int signal) {
  switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
  }
}

// The signal is blocked while its handler runs, so the raised one stays pending until the return.
void reraise(int signal) {
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

// Needs a limit of at least one second: alarm(0) only cancels a pending alarm.
void end_process_within(std::chrono::seconds limit) {
  ::signal(SIGALRM, SIG_DFL);
  ::alarm(static_cast<unsigned>(limit.count()));
}

}  // namespace app::platform
