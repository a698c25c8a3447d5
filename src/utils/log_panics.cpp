#include "utils/log_panics.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <signal.h>

#include <array>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <memory>

#include "runtime/logger.h"
#include "runtime/task_guard.h"
#include "runtime/thread_name.h"
#include "utils/logging.h"

namespace app::utils::log_panics {
namespace {

// Exceptions and signals carry no source location of their own.
constexpr std::string_view unknown_file = "<unknown>";
constexpr int unknown_line = 0;
// The frame of capture_backtrace itself.
constexpr int handler_frames = 1;

// Set by the first fatal report so that the abort that follows a terminate
// does not write a second record.
std::atomic<bool> fatal_reported{false};

void write_record(std::string_view thread, std::string_view message, std::string_view backtrace) {
  runtime::logger("app::utils::log_panics")
      ->error("{}", panic_record(thread, message, unknown_file, unknown_line, backtrace));
  logging::flush();
}

std::string demangled(const char* symbol_line) {
  // backtrace_symbols gives "object(mangled+0xoffset) [0xaddress]".
  std::string line(symbol_line);
  const auto open = line.find('(');
  const auto plus = line.find('+', open == std::string::npos ? 0 : open);
  if (open == std::string::npos || plus == std::string::npos || plus == open + 1) return line;
  const std::string mangled = line.substr(open + 1, plus - open - 1);
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status),
                                                   &std::free);
  if (status != 0 || !name) return line;
  return line.substr(0, open + 1) + name.get() + line.substr(plus);
}

std::string signal_message(int signal) {
  const char* name = "signal";
  switch (signal) {
    case SIGSEGV: name = "SIGSEGV"; break;
    case SIGBUS: name = "SIGBUS"; break;
    case SIGFPE: name = "SIGFPE"; break;
    case SIGILL: name = "SIGILL"; break;
    case SIGABRT: name = "SIGABRT"; break;
    default: break;
  }
  return std::string("fatal signal ") + name + " (" + std::to_string(signal) + ")";
}

void on_fatal_signal(int signal) {
  if (!fatal_reported.exchange(true)) write_record(runtime::thread_name(), signal_message(signal), capture_backtrace());
  // The handler was reset to the default on entry; raising again ends the
  // process the way the signal would have.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

void on_terminate() {
  if (!fatal_reported.exchange(true)) {
    const std::string message = std::current_exception() ? runtime::current_exception_text()
                                                          : std::string("terminate called without an active exception");
    write_record(runtime::thread_name(), message, capture_backtrace());
  }
  std::abort();
}

void install_signal_handlers() {
  // An own stack for the handler of the installing thread, so that a stack
  // overflow there can still be reported.
  static std::array<char, 64 * 1024> alternate_stack{};
  stack_t stack{};
  stack.ss_sp = alternate_stack.data();
  stack.ss_size = alternate_stack.size();
  sigaltstack(&stack, nullptr);

  struct sigaction action {};
  action.sa_handler = on_fatal_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = static_cast<int>(SA_RESETHAND | SA_ONSTACK);
  for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(signal, &action, nullptr);
}

}  // namespace

std::string panic_record(std::string_view thread, std::string_view message, std::string_view file, int line,
                         std::string_view backtrace) {
  std::string record = "thread '";
  record.append(thread).append("' panicked at '").append(message).append("': ").append(file);
  record.append(":").append(std::to_string(line));
  if (!backtrace.empty()) record.append("\n").append(backtrace);
  return record;
}

std::string capture_backtrace() {
  std::array<void*, 128> frames{};
  const int count = ::backtrace(frames.data(), static_cast<int>(frames.size()));
  if (count <= handler_frames) return {};
  std::unique_ptr<char*, decltype(&std::free)> symbols(::backtrace_symbols(frames.data(), count), &std::free);
  std::string text;
  for (int i = handler_frames; i < count; ++i) {
    if (!text.empty()) text += "\n";
    text += "  " + std::to_string(i - handler_frames) + ": ";
    text += symbols ? demangled(symbols.get()[i]) : std::string("<unknown frame>");
  }
  return text;
}

void install_panic_hook() {
  runtime::set_task_failure_handler([](std::string_view thread, std::string_view message) {
    write_record(thread, message, capture_backtrace());
  });
  std::set_terminate(on_terminate);
  install_signal_handlers();
}

}  // namespace app::utils::log_panics
