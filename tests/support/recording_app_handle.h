/*
 * Stands in for the application behind core::AppHandle, keeping emitted events, posted actions and
 * opened links in vectors guarded by one mutex. Tests read events and links back as copies, so a
 * result stays unchanged while other calls add more. Posted actions stay queued until the test
 * calls run_main_thread, which runs them on the calling thread.
 */
#pragma once
// An application handle for tests: records every event, action and link, and
// can be told to fail them.
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/handle.h"

namespace app::support {

class RecordingAppHandle final : public core::AppHandle {
 public:
  std::string version = "2.3.3";
  bool fail = false;

  std::string package_version() const override { return version; }
  std::expected<void, std::string> emit_all(std::string_view event, std::string_view payload) override {
    std::lock_guard lock(mutex_);
    // A refused event returns before it is stored, so events() holds successful emissions only.
    if (fail) return std::unexpected(std::string("window closed"));
    events_.emplace_back(event, payload);
    return {};
  }
  std::expected<void, std::string> run_on_main_thread(std::function<void()> action) override {
    std::lock_guard lock(mutex_);
    if (fail) return std::unexpected(std::string("main loop closed"));
    actions_.push_back(std::move(action));
    return {};
  }
  std::expected<void, std::string> open_url(std::string_view url) override {
    std::lock_guard lock(mutex_);
    if (fail) return std::unexpected(std::string("no browser"));
    urls_.emplace_back(url);
    return {};
  }

  std::vector<std::pair<std::string, std::string>> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<std::string> urls() const {
    std::lock_guard lock(mutex_);
    return urls_;
  }
  // Runs the queued main-thread actions in order.
  void run_main_thread() {
    std::vector<std::function<void()>> actions;
    {
      std::lock_guard lock(mutex_);
      // Taking the batch out under the lock and running it after release lets an action post again
      // without deadlocking; what it posts waits for the next call.
      actions.swap(actions_);
    }
    for (auto& action : actions) action();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, std::string>> events_;
  std::vector<std::function<void()>> actions_;
  std::vector<std::string> urls_;
};

}  // namespace app::support
