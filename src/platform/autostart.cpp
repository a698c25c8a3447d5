#include "platform/autostart.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/atomic_file.h"
#include "platform/os_error.h"
#include "text/utf8.h"

namespace app::platform {
namespace {

namespace fs = std::filesystem;

bool has_control_character(std::string_view text) {
  // The cast keeps UTF-8 text usable: where char is signed, bytes from 0x80 up are negative and
  // would otherwise count as below 0x20.
  return std::ranges::any_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// Escapes of a desktop entry's string value; control characters are refused before.
std::string string_value(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    if (c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

bool usable_text(std::string_view text) {
  return !text.empty() && text::utf8::is_valid(text) && !has_control_character(text);
}

// A name the icon theme looks up: no path, no blanks.
bool icon_theme_name(std::string_view icon) {
  return !icon.empty() && std::ranges::all_of(icon, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
  });
}

}  // namespace

// Two layers of escaping, applied in the reverse of the order a reader undoes them: first the
// quoting of Exec, then the string escape. For /opt/a$b the quoting gives "/opt/a\$b" and the
// string escape then doubles the backslash, giving "/opt/a\\$b". A backslash in the path ends up
// as four.
std::expected<std::string, std::string> desktop_exec_program(std::string_view path) {
  if (path.empty() || path.front() != '/') return std::unexpected(std::string("the executable path is not absolute"));
  if (!text::utf8::is_valid(path)) return std::unexpected(std::string("the executable path is not UTF-8"));
  if (has_control_character(path))
    return std::unexpected(std::string("the executable path holds a control character"));
  std::string quoted = "\"";
  for (const char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    // A lone '%' would start a field code.
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  // Must come last, as it also has to double the backslashes that the quoting added.
  return string_value(quoted);
}

std::expected<std::string, std::string> autostart_desktop_entry(const AutoLaunchEntry& entry) {
  auto exec = desktop_exec_program(entry.path);
  if (!exec) return std::unexpected(exec.error());
  if (!usable_text(entry.name)) return std::unexpected(std::string("the auto-start entry has no usable name"));
  // A value starting with '/' is taken as a path and may hold blanks; anything else must pass as a
  // theme name, so a relative path such as "img/a.png" is dropped because of its '/'.
  const bool usable_icon = (entry.icon.starts_with('/') && usable_text(entry.icon)) || icon_theme_name(entry.icon);
  // The name was checked above, so the fallback is fit to show.
  const auto& title = usable_text(entry.title) ? entry.title : entry.name;
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=" + string_value(title) + "\n"
         "Exec=" + *exec + "\n" +
         (usable_icon ? "Icon=" + string_value(entry.icon) + "\n" : std::string()) +
         (usable_text(entry.window_class) ? "StartupWMClass=" + string_value(entry.window_class) + "\n" : std::string()) +
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

std::expected<fs::path, std::string> XdgAutoStart::file_of(const AutoLaunchEntry& entry) const {
  // The name becomes a file name in the folder: nothing that leaves it.
  if (entry.name.empty() || entry.name == "." || entry.name == ".." || entry.name.find('/') != std::string::npos ||
      has_control_character(entry.name))
    return std::unexpected(std::string("the auto-start entry has no usable name"));
  // The name is used as it is, so "client" gives "client.desktop"; changing this would leave
  // entries already written out of reach of disable.
  return folder_ / (entry.name + ".desktop");
}

std::expected<void, std::string> XdgAutoStart::enable(const AutoLaunchEntry& entry) {
  auto file = file_of(entry);
  if (!file) return std::unexpected(file.error());
  // The text is built before the folder is created, so a refused entry changes nothing on the
  // disk.
  auto text = autostart_desktop_entry(entry);
  if (!text) return std::unexpected(text.error());
  std::error_code error;
  fs::create_directories(folder_, error);
  if (error) return std::unexpected(error.message());
  // The temporary is renamed over an existing entry, so enabling again updates the path, and a
  // failed write keeps the old entry.
  return replace_file(*file, *text, shared_file);
}

std::expected<void, std::string> XdgAutoStart::disable(const AutoLaunchEntry& entry) {
  auto file = file_of(entry);
  if (!file) return std::unexpected(file.error());
  // ENOENT is success: the entry being gone is what the caller wants, so disabling twice works.
  if (::unlink(file->c_str()) != 0 && errno != ENOENT) return std::unexpected(last_error_text());
  return {};
}

std::expected<fs::path, std::string> xdg_autostart_folder() {
  // A relative value is passed over in favour of HOME, since it would depend on the current
  // directory.
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/')
    return fs::path(config) / "autostart";
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
    return fs::path(home) / ".config" / "autostart";
  return std::unexpected(std::string("the user's configuration folder is unknown: neither XDG_CONFIG_HOME nor HOME is set"));
}

namespace {
// Stands in when the folder cannot be found: every change fails with the reason.
class UnavailableAutoStart final : public AutoStart {
 public:
  explicit UnavailableAutoStart(std::string why) : why_(std::move(why)) {}
  std::expected<void, std::string> enable(const AutoLaunchEntry&) override { return std::unexpected(why_); }
  std::expected<void, std::string> disable(const AutoLaunchEntry&) override { return std::unexpected(why_); }

 private:
  std::string why_;
};
}  // namespace

// The result is never null. The environment is read once here, so a later change to it does not
// move the folder, and a missing folder shows up only when enable or disable is called.
std::unique_ptr<AutoStart> make_autostart() {
  auto folder = xdg_autostart_folder();
  if (!folder) return std::make_unique<UnavailableAutoStart>(folder.error());
  return std::make_unique<XdgAutoStart>(*folder);
}

}  // namespace app::platform
