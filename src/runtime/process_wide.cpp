#include "runtime/process_wide.h"

#include <cstdio>
#include <cstdlib>

#include "runtime/logger.h"

namespace app::runtime {

void process_wide_fault(const char* fault, const char* what) {
  logger_of<"app::runtime::process_wide">().critical("internal error: {} {}", fault, what);
  std::fprintf(stderr, "internal error: %s %s\n", fault, what);
  std::abort();
}

}  // namespace app::runtime
