// A tool that returns from main while a child it watches is still running.
// The worker pool was made first, so it is torn down last: its pending
// handlers (the child's watch) are destroyed after every later static. It
// prints the child's pid, so the test can end the child, and exits with 0.
#include <cstdio>

#include "platform/process.h"
#include "runtime/pools.h"

int main() {
  (void)app::runtime::io();
  auto child = app::platform::spawn_process({"/bin/sleep", {"30"}});
  if (!child) {
    std::fprintf(stderr, "%s\n", child.error().c_str());
    return 2;
  }
  (*child)->watch([](const app::platform::ProcessEvent&) {});
  std::printf("%u\n", (*child)->pid());
  std::fflush(stdout);
  return 0;
}
