/*
 * Turns the exception being handled into text and passes it, with the thread's name, to one
 * replaceable handler shared by the whole process.
 */
#include "runtime/task_guard.h"

#include <cstdio>
#include <mutex>

#include "runtime/thread_name.h"

namespace app::runtime {
namespace {

std::mutex handler_mutex;

TaskFailureHandler& handler_slot() {
  static TaskFailureHandler handler = [](std::string_view thread, std::string_view message) {
    std::fprintf(stderr, "thread '%.*s' panicked at '%.*s'\n", static_cast<int>(thread.size()), thread.data(),
                 static_cast<int>(message.size()), message.data());
  };
  return handler;
}

}  // namespace

void set_task_failure_handler(TaskFailureHandler handler) {
  std::lock_guard lock(handler_mutex);
  handler_slot() = std::move(handler);
}

std::string current_exception_text() {
  try {
    // Rethrows the current exception to learn its type. With none being handled this would end in
    // std::terminate, so call it only from inside a catch block.
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Box<Any>";
  }
}

void report_task_failure() {
  const std::string message = current_exception_text();
  TaskFailureHandler handler;
  {
    std::lock_guard lock(handler_mutex);
    // The copy is called after the lock is released, so a handler may itself replace the handler
    // without deadlocking.
    handler = handler_slot();
  }
  try {
    if (handler) handler(thread_name(), message);
  } catch (...) {
    std::fputs("task failure handler threw\n", stderr);
  }
}

}  // namespace app::runtime
