#include "platform/fatal_signals.h"

#include <execinfo.h>
#include <signal.h>

#include <array>
#include <cstdlib>
#include <memory>

namespace app::platform {

void on_fatal_signals(void (*handler)(int signal)) {
  static std::array<char, 64 * 1024> alternate_stack{};
  stack_t stack{};
  stack.ss_sp = alternate_stack.data();
  stack.ss_size = alternate_stack.size();
  sigaltstack(&stack, nullptr);

  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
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

void reraise(int signal) {
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

// Not inlined: its own frame is the one left out.
[[gnu::noinline]] std::vector<std::string> stack_symbols() {
  std::array<void*, 128> frames{};
  const int count = ::backtrace(frames.data(), static_cast<int>(frames.size()));
  std::vector<std::string> lines;
  if (count <= 1) return lines;
  std::unique_ptr<char*, decltype(&std::free)> symbols(::backtrace_symbols(frames.data(), count), &std::free);
  for (int i = 1; i < count; ++i) lines.emplace_back(symbols ? symbols.get()[i] : "<unknown frame>");
  return lines;
}

}  // namespace app::platform
