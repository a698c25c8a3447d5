#pragma once
// What the page may open with the desktop's default handler: http and https
// addresses, and files inside the application's download folder (the
// upgrade's verified installer). Anything else is refused with a text.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace app::shell {

struct OpenTarget {
  enum class Kind { address, file } kind;
  std::string text;  // the address as given, or the file's canonical path
};

std::expected<OpenTarget, std::string> open_target(std::string_view target,
                                                   const std::filesystem::path& download_dir);

// The program that opens targets: the one the user named (MORVANE_OPENER, an
// absolute path; null or empty when none was named), else the desktop's opener.
std::expected<std::filesystem::path, std::string> opener_program(
    const char* named, const std::filesystem::path& desktop_opener = "/usr/bin/xdg-open");

}  // namespace app::shell
