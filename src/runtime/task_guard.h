#pragma once
// Task bodies never let an exception escape: it is reported as a crash record
// and ends only the task that threw.
#include <exception>
#include <functional>
#include <string>
#include <string_view>

namespace app::runtime {

// Receives the thread's name ("<unnamed>" when it has none) and the failure text.
using TaskFailureHandler = std::function<void(std::string_view thread_name, std::string_view message)>;

// Replaces the handler; the logging set-up installs one that writes the crash
// record. The default writes one line to standard error.
void set_task_failure_handler(TaskFailureHandler handler);

// Text of the exception currently being handled ("Box<Any>" when it is not an std::exception).
std::string current_exception_text();

// Reports the exception currently being handled through the handler.
void report_task_failure();

// Runs body, reporting instead of propagating anything it throws.
template <class F>
void run_guarded(F&& body) noexcept {
  try {
    std::forward<F>(body)();
  } catch (...) {
    report_task_failure();
  }
}

}  // namespace app::runtime
