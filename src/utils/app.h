#pragma once
// The application's own identity: what the shell's configuration and package
// information report, and what the folders and the first log line are named by.
#include <filesystem>
#include <string_view>

namespace app::utils::app {

// Names the per-user data and cache folders.
inline constexpr std::string_view bundle_identifier = "com.mrvn.clash";
inline constexpr std::string_view product_name = "Morvane";
// The installed menu entry's name ("morvane.desktop") and its icon's name in the
// icon theme. The window tells the desktop this name (and Qt gives it the
// class product_name), so the dock shows the running window as the entry.
inline constexpr std::string_view desktop_id = "morvane";

// The version configured for the build, such as "2.3.3".
std::string_view version();

// The installation keeps its icon images in a folder beside the program:
// "<size>x<size>.png" at the sizes desktops ask for, and "icon.png" the largest.
inline std::filesystem::path icon_dir(const std::filesystem::path& program_dir) { return program_dir / "icons"; }
inline std::filesystem::path icon_file(const std::filesystem::path& program_dir) {
  return icon_dir(program_dir) / "icon.png";
}

}  // namespace app::utils::app
