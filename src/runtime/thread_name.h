#pragma once
#include <string>
#include <string_view>

namespace app::runtime {

// Names the calling thread for crash records and the system's thread list.
// A crash record shows up to 64 bytes of it, the system's list 15.
void set_thread_name(std::string_view name);

// The calling thread's name, or "<unnamed>" when it was never named.
std::string thread_name();

// The same without allocating, for crash handlers: valid while the calling thread runs.
std::string_view thread_name_view();

}  // namespace app::runtime
