#pragma once
// Starting the client when the user logs in: one entry per executable.
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace app::platform {

struct AutoLaunchEntry {
  // The executable's file stem; it names the entry.
  std::string name;
  // The executable's absolute path, as UTF-8 text.
  std::string path;
  // The absolute path of the application's icon image, or its name in the
  // icon theme; empty for none.
  std::string icon{};
  // The name shown for the entry; the file stem when empty.
  std::string title{};
  // The class of the application's window, which ties the entry to it; empty for none.
  std::string window_class{};
};

class AutoStart {
 public:
  virtual ~AutoStart() = default;
  // Writes (or rewrites) the entry so that the executable starts at login.
  virtual std::expected<void, std::string> enable(const AutoLaunchEntry& entry) = 0;
  // Removes the entry; an entry that is already gone counts as removed.
  virtual std::expected<void, std::string> disable(const AutoLaunchEntry& entry) = 0;
};

// The path as the single quoted program of a desktop entry's Exec value:
// double quotes around it with '"', '`', '$' and '\' escaped, '%' doubled,
// then the string escape of '\'. A path that is empty, not absolute, not
// UTF-8 or holds a control character is refused.
std::expected<std::string, std::string> desktop_exec_program(std::string_view path);

// The whole autostart desktop entry for the executable. An icon that is
// neither an absolute UTF-8 path without control characters nor a name of the
// icon theme is left out, and so is an unusable title or window class.
std::expected<std::string, std::string> autostart_desktop_entry(const AutoLaunchEntry& entry);

// "<folder>/<name>.desktop" entries; the folder is where the desktop looks
// for autostart entries of this user.
class XdgAutoStart final : public AutoStart {
 public:
  explicit XdgAutoStart(std::filesystem::path folder) : folder_(std::move(folder)) {}
  std::expected<void, std::string> enable(const AutoLaunchEntry& entry) override;
  std::expected<void, std::string> disable(const AutoLaunchEntry& entry) override;

 private:
  std::expected<std::filesystem::path, std::string> file_of(const AutoLaunchEntry& entry) const;
  std::filesystem::path folder_;
};

// $XDG_CONFIG_HOME/autostart ($HOME/.config/autostart when it is unset or relative).
std::expected<std::filesystem::path, std::string> xdg_autostart_folder();

std::unique_ptr<AutoStart> make_autostart();

}  // namespace app::platform
