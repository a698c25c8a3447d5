#pragma once
// The user's native settings in "setting.yaml": read once, all or nothing,
// and written whole whenever one of the two values the program changes does.
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/listener_list.h"

namespace app::enhance::setting {

namespace fs = std::filesystem;

inline constexpr std::string_view default_system_proxy_bypass = "localhost;127.*;192.168.*;<local>";

// The main window's last outer position in logical pixels; used only when both are present.
struct Position {
  std::optional<double> x;
  std::optional<double> y;
};

struct Setting {
  std::string system_proxy_bypass{default_system_proxy_bypass};
  bool enable_auto_launch = false;
  bool enable_silent_start = false;
  Position window_position;
};

// Two absent coordinates are equal, two present ones when numerically equal
// (a NaN equals nothing), an absent and a present one differ.
bool same_position(const Position& a, const Position& b);

// The settings read from the YAML text, or the reader's failure.
std::expected<Setting, std::string> read_setting(std::string_view yaml);
// The YAML text of the four keys.
std::string write_setting(const Setting& setting);

// The file's settings, or the defaults when it is missing, unreadable, not
// UTF-8 or not a complete settings document. Nothing is logged or written.
Setting load_setting(const fs::path& file);

// Writes the whole file: to a temporary file beside it, flushed to disk, then
// renamed over it, so a crash never leaves a torn file.
std::expected<void, std::string> save_setting(const fs::path& file, const Setting& setting);

// Called with the new enable_auto_launch after it changed and was saved.
using SettingListener = std::function<void(bool)>;

// The process-wide settings and setting listeners, each behind its own lock
// taken with a 1 s limit; a lock not obtained fails that call with a text and
// changes nothing.
class SettingManager {
 public:
  explicit SettingManager(fs::path file);

  // The process-wide settings, installed by the setup step.
  static SettingManager& global();
  static bool install(std::shared_ptr<SettingManager> manager);

  std::expected<Setting, std::string> setting();
  std::expected<std::string, std::string> get_system_proxy_bypass();
  std::expected<bool, std::string> enable_auto_launch();
  std::expected<bool, std::string> enable_silent_start();
  std::expected<Position, std::string> window_position();

  // An unchanged value does nothing. A change is kept in memory and saved;
  // when the save succeeded the listeners are called, in the order they were
  // added, on this thread with no lock held. The save's failure is the result.
  std::expected<void, std::string> set_enable_auto_launch(bool enable);

  // An unchanged position does nothing. A change is kept and, with save, written.
  std::expected<void, std::string> set_window_position(const Position& position, bool save);

  // Listeners stay for the life of the process; adding one twice calls it twice.
  std::expected<void, std::string> add_setting_listener(SettingListener listener);

 private:
  // One value of the setting, copied under its lock.
  template <class T>
  std::expected<T, std::string> read_field(T Setting::*field);

  fs::path file_;
  std::timed_mutex setting_mutex_;
  Setting setting_;
  runtime::ListenerList<bool> listeners_{"the setting listeners"};
};

}  // namespace app::enhance::setting
