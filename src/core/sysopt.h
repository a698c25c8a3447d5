#pragma once
// The system proxy follows the main core (on while it runs, direct when it
// does not) and is written again every 10 s by the guard; the auto-start entry
// follows the setting enable_auto_launch.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "clash/core.h"
#include "enhance/setting.h"
#include "platform/autostart.h"
#include "platform/sysproxy.h"
#include "runtime/asio.h"

namespace app::core {

using SysProxy = platform::ProxyPlan;

inline constexpr const char* sysproxy_host = "127.0.0.1";

class Sysopt : public std::enable_shared_from_this<Sysopt> {
 public:
  // What the service works with; the setup step gives the process-wide one the
  // desktop's adapters, the main core manager, the port set and the settings.
  struct Services {
    std::shared_ptr<platform::SystemProxy> system_proxy;
    std::shared_ptr<platform::AutoStart> auto_start;
    enhance::setting::SettingManager* settings = nullptr;
    std::function<std::expected<bool, std::string>()> core_running;
    std::function<void(clash::CoreStateListener)> add_core_listener;
    std::function<std::expected<std::uint16_t, std::string>()> proxy_port;
    std::function<std::expected<std::filesystem::path, std::string>()> current_exe;
    std::chrono::milliseconds guard_period{10000};
    // The command the system's package starts the executable with, when it was installed by one.
    std::function<std::optional<std::filesystem::path>(const std::filesystem::path&)> package_command{};
  };

  static std::shared_ptr<Sysopt> create(Services services);
  // The process-wide service, installed once by the setup step.
  static Sysopt& global();
  static bool install(std::shared_ptr<Sysopt> sysopt);

  // Once during start-up: applies the proxy for the current core state, starts
  // the guard, registers the core-state listener, then builds the auto-start
  // entry and brings it in line with the setting. A failure of the first step
  // is only logged; the guard and the listener are in place whatever is returned.
  std::expected<void, std::string> init();

  // Applies the proxy on 127.0.0.1 and the main core's proxy port (kept from
  // the last successful application) with this bypass, or switches it off.
  std::expected<void, std::string> set_sysproxy(bool enable, std::string bypass);

  // set_sysproxy for the current core state and the bypass setting; writes even when nothing changed.
  std::expected<void, std::string> update_sysproxy();

  // The core-state listener: the flag is ignored, the core's state is read afresh.
  void on_core_state(bool started);

  // Flips enable_auto_launch and brings the entry in line. Turning it off
  // removes the entry first: when that fails the setting stays on.
  std::expected<void, std::string> toggle_auto_launch();

  // For the exit path: the guard ends at its next wake-up and writes nothing more.
  std::expected<void, std::string> stop_guard();

  // The setting last applied successfully (none after a failure).
  std::expected<std::optional<SysProxy>, std::string> cur_sysproxy();
  bool guard_running() const { return guard_state_->running; }

  explicit Sysopt(Services services);

 private:
  struct GuardState {
    std::atomic<bool> running = false;
  };
  static runtime::Task<void> guard_proxy(std::weak_ptr<Sysopt> self, std::shared_ptr<GuardState> state,
                                         std::chrono::milliseconds period);
  std::expected<bool, std::string> guard_pass();
  std::expected<platform::AutoLaunchEntry, std::string> build_auto_launch_entry();

  Services services_;
  std::timed_mutex cur_mutex_;
  std::optional<SysProxy> cur_sysproxy_;
  std::timed_mutex guard_enabled_mutex_;
  bool guard_enabled_ = false;
  std::shared_ptr<GuardState> guard_state_ = std::make_shared<GuardState>();
  std::timed_mutex auto_launch_mutex_;
  std::optional<platform::AutoLaunchEntry> auto_launch_entry_;
};

}  // namespace app::core
