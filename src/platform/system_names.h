#pragma once
// The running kernel's names.
#include <optional>
#include <string>

namespace app::platform {

struct SystemNames {
  std::string kernel_release;  // "6.1.0-18-amd64"
  std::string host_name;
};

std::optional<SystemNames> system_names();

}  // namespace app::platform
