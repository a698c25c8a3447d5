/*
 * Decides whether a target may be opened and, separately, which program opens targets. A target
 * must first be non-empty and free of blanks, then is tried as a web address, and only after that
 * as an absolute path to a regular file below the download folder. Refusals quote the target and
 * give the reason. A named opener that is unusable is an error, not a cause to fall back to the
 * desktop's.
 */
#include "shell/common/open_target.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "text/quoted.h"

namespace app::shell {
namespace {

bool starts_with_scheme(std::string_view text, std::string_view scheme) {
  return text.size() > scheme.size() &&
         std::equal(scheme.begin(), scheme.end(), text.begin(),
                    [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

}  // namespace

std::expected<OpenTarget, std::string> open_target(std::string_view target,
                                                   const std::filesystem::path& download_dir) {
  const auto refuse = [target](std::string_view why) {
    return std::unexpected("not allowed to open " + text::quoted(target) + ": " + std::string(why));
  };
  if (target.empty()) return refuse("nothing named");
  // This comes before the split into addresses and paths, so a file with a blank in its name is
  // refused too.
  if (std::any_of(target.begin(), target.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == ' '; }))
    return refuse("blanks or control characters");
  for (const std::string_view scheme : {"http://", "https://"}) {
    if (starts_with_scheme(target, scheme)) {
      const auto host = target.substr(scheme.size());
      if (host.empty() || host.front() == '/' || host.front() == '?' || host.front() == '#')
        return refuse("the address names no host");
      return OpenTarget{OpenTarget::Kind::address, std::string(target)};
    }
  }
  const std::filesystem::path path(target);
  if (!path.is_absolute())
    return refuse("only http and https addresses and files of the download folder may be opened");
  // Both sides resolved (symlinks, "..") before the check, so no link or
  // detour leads outside the folder.
  std::error_code error;
  // canonical fails on a path that does not exist, so the error code also serves as the existence
  // test.
  const auto file = std::filesystem::canonical(path, error);
  if (error) return refuse("the file does not exist");
  const auto folder = std::filesystem::canonical(download_dir, error);
  if (error) return refuse("the download folder does not exist");
  const auto relative = file.lexically_relative(folder);
  // With the folder /d, /d/a.deb gives "a.deb", /d2/a gives "../d2/a" and /d itself gives ".".
  // Comparing whole path elements keeps /d2 from passing as part of /d.
  if (relative.empty() || *relative.begin() == ".." || relative == ".")
    return refuse("only http and https addresses and files of the download folder may be opened");
  if (!std::filesystem::is_regular_file(file, error)) return refuse("not a file");
  // The resolved path is handed on, not the given one, so the caller opens the name that was
  // checked.
  return OpenTarget{OpenTarget::Kind::file, file.string()};
}

std::expected<std::filesystem::path, std::string> opener_program(const char* named,
                                                                 const std::filesystem::path& desktop_opener) {
  std::error_code error;
  if (named && *named) {
    const std::filesystem::path program(named);
    if (!program.is_absolute()) return std::unexpected("MORVANE_OPENER must name a program by its full path: " + text::quoted(named));
    if (!std::filesystem::is_regular_file(program, error))
      return std::unexpected("the opener named by MORVANE_OPENER does not exist: " + text::quoted(named));
    return program;
  }
  if (!std::filesystem::is_regular_file(desktop_opener, error))
    return std::unexpected("nothing here opens links: " + desktop_opener.string() +
                           " is missing (Debian package xdg-utils), and MORVANE_OPENER names no other program");
  return desktop_opener;
}

}  // namespace app::shell
