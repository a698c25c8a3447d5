#include "runtime/thread_name.h"

#include <fstream>

namespace app::runtime {
namespace {
thread_local std::string current_name;
}

void set_thread_name(std::string_view name) {
  current_name = std::string(name);
  // The kernel's own record of the thread's name (what ps and gdb show), kept
  // to 15 bytes. Written through its file: runtime sits below the platform
  // layer, which alone includes the system's headers.
  std::ofstream("/proc/thread-self/comm") << current_name.substr(0, 15);
}

std::string thread_name() { return current_name.empty() ? std::string("<unnamed>") : current_name; }

}  // namespace app::runtime
