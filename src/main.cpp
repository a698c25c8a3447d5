// Process start-up. The shell, the cores and the page join here as they land.
#include <cstdio>
#include <future>

#include "runtime/pools.h"
#include "runtime/thread_name.h"

int main() {
  app::runtime::set_thread_name("main");
  std::promise<void> started;
  app::runtime::spawn([&] { started.set_value(); });
  started.get_future().wait();
  std::puts("Morvane 2.3.3: run time started");
  return 0;
}
