/*
 * Keeps the settings in memory behind a timed lock and mirrors them to one YAML file. The
 * constructor loads the file, getters copy a field or the whole record under the lock, and setters
 * compare, change and then save while still holding it. Loading turns every failure it detects
 * into the defaults, whereas saving reports its failure to the caller. Only a change of the
 * auto-launch value reaches the listeners, and that happens after the settings lock is released.
 */
#include "enhance/setting.h"

#include <cmath>
#include <fstream>
#include <sstream>

#include "platform/atomic_file.h"
#include "runtime/process_wide.h"
#include "runtime/timed_lock.h"
#include "text/utf8.h"
#include "utils/path.h"

namespace app::enhance::setting {
namespace {

bool same_coordinate(const std::optional<double>& a, const std::optional<double>& b) {
  // With at least one side absent, the two are equal only when both are.
  if (!a || !b) return !a && !b;
  return *a == *b;  // false for NaN
}

// No factory is given here, so install has to supply the manager before global is used.
constinit runtime::ProcessWide<SettingManager> global_manager{"the settings"};

}  // namespace

bool same_position(const Position& a, const Position& b) {
  return same_coordinate(a.x, b.x) && same_coordinate(a.y, b.y);
}

Setting load_setting(const fs::path& file) {
  std::error_code error;
  // The overload with an error code reports a failed lookup without throwing, and such a failure
  // also yields the defaults.
  if (!fs::exists(file, error) || error) return {};
  // Binary mode hands the bytes to the UTF-8 check without any newline translation.
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  std::ostringstream bytes;
  bytes << in.rdbuf();
  // Only a read error on the file counts. An empty file goes on as empty text for the reader to
  // judge.
  if (in.bad()) return {};
  const std::string text = std::move(bytes).str();
  if (!text::utf8::is_valid(text)) return {};
  return read_setting(text).value_or(Setting{});
}

std::expected<void, std::string> save_setting(const fs::path& file, const Setting& setting) {
  return platform::replace_file(file, write_setting(setting));
}

// file_ is declared before setting_ and so is initialised first; swapping the two members would
// load from an unset path.
SettingManager::SettingManager(fs::path file) : file_(std::move(file)), setting_(load_setting(file_)) {}

SettingManager& SettingManager::global() { return global_manager.get(); }

bool SettingManager::install(std::shared_ptr<SettingManager> manager) {
  return global_manager.install(std::move(manager));
}

std::expected<Setting, std::string> SettingManager::setting() {
  auto guard = runtime::lock_within(setting_mutex_, "the settings");
  if (!guard) return std::unexpected(guard.error());
  return setting_;
}

// The template can be defined here because it is private and its callers are all in this source
// file.
template <class T>
std::expected<T, std::string> SettingManager::read_field(T Setting::*field) {
  auto guard = runtime::lock_within(setting_mutex_, "the settings");
  if (!guard) return std::unexpected(guard.error());
  return setting_.*field;
}

std::expected<std::string, std::string> SettingManager::get_system_proxy_bypass() {
  return read_field(&Setting::system_proxy_bypass);
}

std::expected<bool, std::string> SettingManager::enable_auto_launch() {
  return read_field(&Setting::enable_auto_launch);
}

std::expected<bool, std::string> SettingManager::enable_silent_start() {
  return read_field(&Setting::enable_silent_start);
}

std::expected<Position, std::string> SettingManager::window_position() { return read_field(&Setting::window_position); }

std::expected<void, std::string> SettingManager::set_enable_auto_launch(bool enable) {
  {
    // The inner block ends the lock before notify runs, so a listener can call the manager's
    // getters or setters without waiting on this thread's own lock.
    auto guard = runtime::lock_within(setting_mutex_, "the settings");
    if (!guard) return std::unexpected(guard.error());
    if (setting_.enable_auto_launch == enable) return {};
    setting_.enable_auto_launch = enable;
    // Saved under the lock, so two saves never overlap. A failed save keeps
    // the new value in memory and tells no listener.
    if (auto saved = save_setting(file_, setting_); !saved) return saved;
  }
  return listeners_.notify(enable);
}

std::expected<void, std::string> SettingManager::set_window_position(const Position& position, bool save) {
  auto guard = runtime::lock_within(setting_mutex_, "the settings");
  if (!guard) return std::unexpected(guard.error());
  if (same_position(setting_.window_position, position)) return {};
  setting_.window_position = position;
  // An unsaved position still reaches the file with the next successful save of any setting,
  // because the whole record is written each time.
  if (!save) return {};
  return save_setting(file_, setting_);
}

std::expected<void, std::string> SettingManager::add_setting_listener(SettingListener listener) {
  return listeners_.add(std::move(listener));
}

}  // namespace app::enhance::setting
