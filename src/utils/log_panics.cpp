#include "utils/log_panics.h"

#include <array>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <vector>

#include "platform/fatal_signals.h"
#include "platform/signal_safe_text.h"
#include "platform/stack_symbols.h"
#include "runtime/logger.h"
#include "runtime/task_guard.h"
#include "runtime/thread_name.h"
#include "utils/logging.h"

namespace app::utils::log_panics {
namespace {

spdlog::logger& log() { return runtime::logger_of<"app::utils::log_panics">(); }
// The target of log(), as the crash path writes it without going through the logger.
constexpr std::string_view crash_record_target = "app::utils::log_panics";

// Exceptions and signals carry no source location of their own.
constexpr std::string_view unknown_file = "<unknown>";
constexpr int unknown_line = 0;
// A crash record's text: its first line and the backtrace.
constexpr std::size_t record_capacity = 64 * 1024;
// However the crash path fares, the process is gone this long after a fatal signal.
constexpr std::chrono::seconds crash_path_limit{10};

// Set by the first fatal report so that the abort that follows a terminate
// does not write a second record.
std::atomic<bool> fatal_reported{false};

// "thread '<name>' panicked at '<message>': <file>:<line>", into a std::string or a SignalSafeText.
template <class Text>
void append_head(Text& text, std::string_view thread, std::string_view message, std::string_view file, int line) {
  std::array<char, 16> number{};
  const auto end = std::to_chars(number.data(), number.data() + number.size(), line).ptr;
  text.append("thread '").append(thread).append("' panicked at '").append(message).append("': ").append(file);
  text.append(":").append(std::string_view(number.data(), static_cast<std::size_t>(end - number.data())));
}

// The calling thread's stack, one "  <n>: <frame>" line per frame, each line
// after a line feed, leaving out the frame of this function and the
// crash-handling frames above it. Nothing allocated: fatal signals come here.
[[gnu::noinline]] void append_backtrace(platform::SignalSafeText& text, std::size_t handling_frames) {
  std::array<void*, platform::max_stack_frames> frames{};
  const std::size_t count = platform::capture_stack(frames);
  platform::FrameNamer namer;
  const std::size_t skipped = 1 + handling_frames;
  for (std::size_t i = skipped; i < count; ++i) {
    text.append("\n  ").append_decimal(i - skipped).append(": ");
    namer.append_line(text, frames[i]);
  }
}

// The record of a crash that ends the process, written with everything
// logged before it; by signal handlers too, so nothing here allocates.
[[gnu::noinline]] void write_fatal_record(std::string_view thread, std::string_view message) {
  static std::array<char, record_capacity> storage;
  platform::SignalSafeText record(storage);
  append_head(record, thread, message, unknown_file, unknown_line);
  append_backtrace(record, 0);
  logging::write_crash_record(crash_record_target, record.view());
}

void on_fatal_signal(int signal) {
  platform::end_process_within(crash_path_limit);
  if (!fatal_reported.exchange(true)) {
    std::array<char, 64> storage{};
    platform::SignalSafeText message(storage);
    message.append("fatal signal ").append(platform::fatal_signal_name(signal)).append(" (").append_decimal(signal).append(")");
    write_fatal_record(runtime::thread_name_view(), message.view());
  }
  platform::reraise(signal);
}

void on_terminate() {
  if (!fatal_reported.exchange(true)) {
    const std::string message = std::current_exception() ? runtime::current_exception_text()
                                                          : std::string("terminate called without an active exception");
    write_fatal_record(runtime::thread_name_view(), message);
  }
  std::abort();
}

}  // namespace

std::string panic_record(std::string_view thread, std::string_view message, std::string_view file, int line,
                         std::string_view backtrace) {
  std::string record;
  append_head(record, thread, message, file, line);
  if (!backtrace.empty()) record.append("\n").append(backtrace);
  return record;
}

[[gnu::noinline]] std::string capture_backtrace() {
  std::vector<char> storage(record_capacity);
  platform::SignalSafeText text(storage);
  append_backtrace(text, 1);
  // The caller's line feed goes before the first frame.
  std::string_view lines = text.view();
  if (lines.starts_with('\n')) lines.remove_prefix(1);
  return std::string(lines);
}

void install_panic_hook() {
  platform::prepare_stack_symbols();
  runtime::set_task_failure_handler([](std::string_view thread, std::string_view message) {
    log().error("{}", panic_record(thread, message, unknown_file, unknown_line, capture_backtrace()));
    logging::flush();
  });
  std::set_terminate(on_terminate);
  platform::on_fatal_signals(on_fatal_signal);
}

}  // namespace app::utils::log_panics
