#pragma once
// Folders private to the user.
#include <expected>
#include <filesystem>
#include <string>

namespace app::platform {

// Creates one folder with mode 0700; a folder already there is fine. Anything
// else in its place fails with "Not a directory".
std::expected<void, std::string> make_private_directory(const std::filesystem::path& dir);

}  // namespace app::platform
