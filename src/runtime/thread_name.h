#pragma once
#include <string>
#include <string_view>

namespace app::runtime {

// Names the calling thread for crash records and the system's thread list.
void set_thread_name(std::string_view name);

// The calling thread's name, or "<unnamed>" when it was never named.
std::string thread_name();

}  // namespace app::runtime
