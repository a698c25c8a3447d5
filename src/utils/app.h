#pragma once
// The application's own identity: what the shell's configuration and package
// information report, and what the folders and the first log line are named by.
#include <string_view>

namespace app::utils::app {

// Names the per-user data and cache folders.
inline constexpr std::string_view bundle_identifier = "com.mrvn.clash";
inline constexpr std::string_view product_name = "Morvane";

// The version configured for the build, such as "2.3.3".
std::string_view version();

}  // namespace app::utils::app
