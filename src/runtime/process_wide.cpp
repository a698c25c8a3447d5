/*
 * Ends the process; the text goes to standard error as well as the log, since log records may
 * still reach nowhere during start-up.
 */
#include "runtime/process_wide.h"

#include <cstdio>
#include <cstdlib>

#include "runtime/logger.h"

namespace app::runtime {
namespace {

spdlog::logger& log() { return logger_of<"app::runtime::process_wide">(); }

}  // namespace

void process_wide_fault(const char* fault, const char* what) {
  log().critical("internal error: {} {}", fault, what);
  std::fprintf(stderr, "internal error: %s %s\n", fault, what);
  std::abort();
}

}  // namespace app::runtime
