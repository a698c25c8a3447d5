#include "utils/log_panics.h"

#include <atomic>
#include <cstdlib>
#include <exception>

#include "platform/fatal_signals.h"
#include "runtime/logger.h"
#include "runtime/task_guard.h"
#include "runtime/thread_name.h"
#include "utils/logging.h"

namespace app::utils::log_panics {
namespace {

spdlog::logger& log() { return runtime::logger_of<"app::utils::log_panics">(); }

// Exceptions and signals carry no source location of their own.
constexpr std::string_view unknown_file = "<unknown>";
constexpr int unknown_line = 0;
// The frame of capture_backtrace itself.
constexpr int handler_frames = 1;

// Set by the first fatal report so that the abort that follows a terminate
// does not write a second record.
std::atomic<bool> fatal_reported{false};

enum class Ending { process_goes_on, process_ends };

void write_record(std::string_view thread, std::string_view message, std::string_view backtrace, Ending ending) {
  log()
      .error("{}", panic_record(thread, message, unknown_file, unknown_line, backtrace));
  // Every record buffered before the crash goes out with it.
  if (ending == Ending::process_ends) {
    logging::flush_for_crash();
  } else {
    logging::flush();
  }
}

std::string signal_message(int signal) {
  return "fatal signal " + std::string(platform::fatal_signal_name(signal)) + " (" + std::to_string(signal) + ")";
}

void on_fatal_signal(int signal) {
  if (!fatal_reported.exchange(true)) write_record(runtime::thread_name(), signal_message(signal), capture_backtrace(), Ending::process_ends);
  platform::reraise(signal);
}

void on_terminate() {
  if (!fatal_reported.exchange(true)) {
    const std::string message = std::current_exception() ? runtime::current_exception_text()
                                                          : std::string("terminate called without an active exception");
    write_record(runtime::thread_name(), message, capture_backtrace(), Ending::process_ends);
  }
  std::abort();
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
  const auto frames = platform::stack_symbols();
  std::string text;
  for (std::size_t i = handler_frames; i < frames.size(); ++i) {
    if (!text.empty()) text += "\n";
    text += "  " + std::to_string(i - handler_frames) + ": " + frames[i];
  }
  return text;
}

void install_panic_hook() {
  runtime::set_task_failure_handler([](std::string_view thread, std::string_view message) {
    write_record(thread, message, capture_backtrace(), Ending::process_goes_on);
  });
  std::set_terminate(on_terminate);
  platform::on_fatal_signals(on_fatal_signal);
}

}  // namespace app::utils::log_panics
