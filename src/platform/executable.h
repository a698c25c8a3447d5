#pragma once
// The running program's own file, as the kernel knows it.
#include <expected>
#include <filesystem>
#include <string>

namespace app::platform {

// The absolute path of the executable this process runs, links resolved.
std::expected<std::filesystem::path, std::string> own_executable();

}  // namespace app::platform
