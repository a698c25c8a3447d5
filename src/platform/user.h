#pragma once
// The user this process runs as.
#include <filesystem>
#include <optional>

namespace app::platform {

// The home folder the user database records for this user, when it is absolute.
std::optional<std::filesystem::path> home_from_user_database();

}  // namespace app::platform
