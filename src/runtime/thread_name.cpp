#include "runtime/thread_name.h"

#include <algorithm>
#include <array>
#include <fstream>

namespace app::runtime {
namespace {
// Plain storage rather than a std::string: a thread-local with a destructor
// registers it on the thread's first use, which allocates, and a crash
// handler may be that first use.
constexpr std::size_t name_capacity = 64;
thread_local std::array<char, name_capacity> name_storage;
thread_local std::size_t name_length = 0;
}  // namespace

void set_thread_name(std::string_view name) {
  name_length = std::min(name.size(), name_capacity);
  std::copy_n(name.data(), name_length, name_storage.data());
  // The kernel's own record of the thread's name (what ps and gdb show), kept
  // to 15 bytes. Written through its file: runtime sits below the platform
  // layer, which alone includes the system's headers.
  std::ofstream("/proc/thread-self/comm") << name.substr(0, 15);
}

std::string thread_name() { return std::string(thread_name_view()); }

std::string_view thread_name_view() {
  return name_length == 0 ? std::string_view("<unnamed>") : std::string_view(name_storage.data(), name_length);
}

}  // namespace app::runtime
