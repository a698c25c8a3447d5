// A tool that returns from main while a child it watches is still running.
// The worker pool was made first, so it is torn down last: its pending
// handlers (the child's watch) are destroyed after every later static. It
// prints the child's pid, so the test can look for the child, and exits with
// 0; with the argument "stay" it waits instead, to be killed.
#include <unistd.h>

#include <cstdio>
#include <string_view>

#include "platform/process.h"
#include "runtime/pools.h"

int main(int argc, char** argv) {
  (void)app::runtime::io();
  auto child = app::platform::spawn_process({"/bin/sleep", {"30"}});
  if (!child) {
    std::fprintf(stderr, "%s\n", child.error().c_str());
    return 2;
  }
  (*child)->watch([](const app::platform::ProcessEvent&) {});
  std::printf("%u\n", (*child)->pid());
  std::fflush(stdout);
  if (argc > 1 && std::string_view(argv[1]) == "stay") {
    for (;;) ::pause();
  }
  return 0;
}
