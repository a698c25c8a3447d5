#include "platform/fatal_signals.h"

#include <backtrace.h>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <signal.h>

#include <array>
#include <cstdint>
#include <cstdio>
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

namespace {

void ignore_error(void*, const char*, int) {}

// The program exports no symbols of its own, so the dynamic linker cannot name its functions;
// their names come from the full symbol table of each file instead, read on the first use.
backtrace_state* symbol_tables() {
  static backtrace_state* const state =
      backtrace_create_state(nullptr, /*threaded=*/1, ignore_error, nullptr);
  return state;
}

struct FrameSymbol {
  const char* name = nullptr;
  std::uintptr_t start = 0;
};

FrameSymbol symbol_at(std::uintptr_t address) {
  FrameSymbol found;
  if (backtrace_state* state = symbol_tables()) {
    backtrace_syminfo(
        state, address,
        [](void* data, std::uintptr_t, const char* name, std::uintptr_t start, std::uintptr_t) {
          *static_cast<FrameSymbol*>(data) = {name, start};
        },
        ignore_error, &found);
  }
  return found;
}

// A C++ symbol as source names it; any other symbol as it stands.
std::string readable(const char* symbol) {
  int status = 0;
  const std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(symbol, nullptr, nullptr, &status),
                                                         &std::free);
  return status == 0 && name ? name.get() : symbol;
}

// "object(symbol+0xoffset) [0xaddress]", or "object(+0xoffset) [0xaddress]" with the offset
// from the object's start when no symbol covers the address.
std::string frame_line(void* frame) {
  const auto address = reinterpret_cast<std::uintptr_t>(frame);
  Dl_info object{};
  const bool in_object = ::dladdr(frame, &object) != 0 && object.dli_fname != nullptr;
  // A return address: the call before it may be the last instruction of its function (a call
  // that never returns), so the address itself can lie past the function's end.
  const FrameSymbol symbol = symbol_at(address - 1);
  const std::uintptr_t base = symbol.name ? symbol.start : reinterpret_cast<std::uintptr_t>(object.dli_fbase);
  std::array<char, 48> numbers{};
  std::snprintf(numbers.data(), numbers.size(), "+0x%jx) [0x%jx]", static_cast<std::uintmax_t>(address - base),
                static_cast<std::uintmax_t>(address));
  return std::string(in_object ? object.dli_fname : "") + "(" + (symbol.name ? readable(symbol.name) : "") +
         numbers.data();
}

}  // namespace

// Not inlined: its own frame is the one left out.
[[gnu::noinline]] std::vector<std::string> stack_symbols() {
  std::array<void*, 128> frames{};
  const int count = ::backtrace(frames.data(), static_cast<int>(frames.size()));
  std::vector<std::string> lines;
  for (int i = 1; i < count; ++i) lines.push_back(frame_line(frames[static_cast<std::size_t>(i)]));
  return lines;
}

}  // namespace app::platform
