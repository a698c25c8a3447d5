/*
 * Plays the system's auto-start registry with a map from entry name to path, next to a log of
 * attempted changes. Enabling and disabling go through the same mutex as the getters, which return
 * copies. The log and the map answer different questions: the log tells what was tried, the map
 * what took effect.
 */
#pragma once
// An auto-start for tests: keeps the entries it holds in memory and records
// every change; enable and disable can each be told to fail.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/autostart.h"

namespace app::support {

class RecordingAutoStart final : public platform::AutoStart {
 public:
  std::expected<void, std::string> enable(const platform::AutoLaunchEntry& entry) override {
    const std::lock_guard lock(mutex_);
    // Logged before the failure check, so a refused attempt still shows in changes() while the map
    // and last_enabled_ stay as they were.
    changes_.push_back("enable " + entry.name);
    if (fail_enable_) return std::unexpected(std::string("Permission denied"));
    entries_[entry.name] = entry.path;
    // Keeps the fields the map leaves out; a later disable does not reset it.
    last_enabled_ = entry;
    return {};
  }
  std::expected<void, std::string> disable(const platform::AutoLaunchEntry& entry) override {
    const std::lock_guard lock(mutex_);
    changes_.push_back("disable " + entry.name);
    if (fail_disable_) return std::unexpected(std::string("Permission denied"));
    // Erasing a name that is not there does nothing, so disabling twice succeeds.
    entries_.erase(entry.name);
    return {};
  }

  void fail_enable(bool fail) {
    const std::lock_guard lock(mutex_);
    fail_enable_ = fail;
  }
  void fail_disable(bool fail) {
    const std::lock_guard lock(mutex_);
    fail_disable_ = fail;
  }
  // Seeds an entry as if it had existed before the test: neither changes() nor last_enabled()
  // shows it.
  void put(const std::string& name, const std::string& path) {
    const std::lock_guard lock(mutex_);
    entries_[name] = path;
  }
  // Entry name to executable path.
  std::map<std::string, std::string> entries() const {
    const std::lock_guard lock(mutex_);
    return entries_;
  }
  // The whole entry written last.
  std::optional<platform::AutoLaunchEntry> last_enabled() const {
    const std::lock_guard lock(mutex_);
    return last_enabled_;
  }
  std::vector<std::string> changes() const {
    const std::lock_guard lock(mutex_);
    return changes_;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string> entries_;
  std::vector<std::string> changes_;
  std::optional<platform::AutoLaunchEntry> last_enabled_;
  bool fail_enable_ = false;
  bool fail_disable_ = false;
};

}  // namespace app::support
