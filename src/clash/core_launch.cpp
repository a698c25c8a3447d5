/*
 * Describes how the two cores are started and provides the delay used before a retry. Both
 * descriptions share one command builder that differs in its paths; the main core's also carries a
 * prepare step, which the sidecar runs before it asks for the command.
 */
#include "clash/core_launch.h"

#include "clash/config/manager.h"
#include "runtime/pools.h"
#include "utils/path.h"

namespace app::clash {
namespace {

CoreLaunch launch_in(const std::filesystem::path& home, const std::filesystem::path& config,
                     const std::filesystem::path& pid_file) {
  // Resolved at every start: a core installed or removed meanwhile is seen.
  return {[home, config]() -> std::expected<platform::Command, std::string> {
            // Each step that fails returns its own text, so a missing program or a path without a
            // text form surfaces when a core is started, not when the description is built.
            auto program = platform::resolve_sidecar("core");
            if (!program) return std::unexpected(program.error());
            auto home_text = utils::path::path_to_text(home);
            if (!home_text) return std::unexpected(home_text.error());
            auto config_text = utils::path::path_to_text(config);
            if (!config_text) return std::unexpected(config_text.error());
            return platform::Command{*program, {"-d", *home_text, "-f", *config_text}};
          },
          pid_file};
}

}  // namespace

CoreLaunch main_core_launch() {
  const auto& path = utils::path::Path::global();
  auto launch = launch_in(path.clash_dir, path.clash_config_path, path.clash_pid_path);
  launch.prepare = [] { return config::manager::rewrite_main_config(); };
  return launch;
}

CoreLaunch extra_core_launch() {
  const auto& path = utils::path::Path::global();
  return launch_in(path.clash_extra_dir, path.clash_extra_config_path, path.clash_extra_pid_path);
}

void run_after(std::chrono::milliseconds delay, std::function<void()> action) {
  auto timer = std::make_shared<runtime::asio::steady_timer>(runtime::io(), delay);
  // The handler holds the timer's own shared pointer: destroying a steady_timer cancels its wait,
  // and nothing else owns it once this function returns.
  timer->async_wait([timer, action = std::move(action)](const boost::system::error_code& error) mutable {
    if (!error) runtime::spawn_blocking(std::move(action));
  });
}

}  // namespace app::clash
