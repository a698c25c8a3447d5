#include "runtime/thread_name.h"

#include <pthread.h>

namespace app::runtime {
namespace {
thread_local std::string current_name;
}

void set_thread_name(std::string_view name) {
  current_name = std::string(name);
  // The kernel keeps at most 15 characters.
  pthread_setname_np(pthread_self(), current_name.substr(0, 15).c_str());
}

std::string thread_name() { return current_name.empty() ? std::string("<unnamed>") : current_name; }

}  // namespace app::runtime
