#pragma once
// The application's icon: image files of the installation at the sizes
// desktops ask for, used by the tray, the windows and the autostart entry.
#include <filesystem>

#include <QIcon>

namespace app::shell {

// Every size found in the folder; empty when none is.
QIcon application_icon(const std::filesystem::path& resource_dir);

// Logs, once logging runs, when the installation lacks its icon.
void report_missing_icon(const std::filesystem::path& resource_dir);

}  // namespace app::shell
