#pragma once
// The asset protocol: the page shows a local file (an image it saved, a
// downloaded picture) through "asset://localhost/" + the file's absolute path,
// percent-encoded. Only files below the application's data folder are served.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "shell/services/fs_scope.h"

namespace app::shell::services {

inline constexpr std::string_view asset_scheme = "asset";
inline constexpr std::string_view asset_host = "localhost";

// The scope of the protocol: the data folder, read only.
FsScope asset_scope(const std::filesystem::path& app_data_base);

// The file a request names. host is the address's host; decoded_path its path
// with every escape decoded: "/" followed by the absolute path.
std::expected<std::filesystem::path, std::string> asset_file(const FsScope& scope, std::string_view host,
                                                             std::string_view decoded_path);

}  // namespace app::shell::services
