#pragma once
// The crash record: an exception that escapes a task body or a thread,
// std::terminate and fatal signals each log, at error level,
//   thread '<name>' panicked at '<message>': <file>:<line>
// followed by a line feed and the backtrace, and then flush the log.
#include <string>
#include <string_view>

namespace app::utils::log_panics {

// The record's text; backtrace is appended after a line feed when it is not empty.
std::string panic_record(std::string_view thread, std::string_view message, std::string_view file, int line,
                         std::string_view backtrace);

// The calling thread's stack, one frame per line, without the frames of the
// crash handling itself.
std::string capture_backtrace();

// Installs the task failure handler, the terminate handler and the handlers of
// SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT. Install once, right after logging starts.
void install_panic_hook();

}  // namespace app::utils::log_panics
