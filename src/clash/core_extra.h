#pragma once
// The extra core, which only answers delay tests: started once at start-up,
// brought back after every unexpected end, ended with the process.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "clash/core_launch.h"
#include "clash/core_sidecar.h"

namespace app::clash {

class CoreExtraManager : public std::enable_shared_from_this<CoreExtraManager> {
  struct Private {
    explicit Private() = default;
  };

 public:
  // Writes the extra core's first configuration before it starts.
  using FirstConfig = std::function<std::expected<void, std::string>()>;

  CoreExtraManager(Private, CoreLaunch launch);
  CoreExtraManager(const CoreExtraManager&) = delete;
  CoreExtraManager& operator=(const CoreExtraManager&) = delete;
  ~CoreExtraManager();

  static std::shared_ptr<CoreExtraManager> create(CoreLaunch launch);

  // Ends an extra core that an earlier run left behind, creates the
  // process-wide manager and starts, without waiting for it, the start-up
  // task: first_config (when given), then run_core whatever its outcome.
  // Without a launch, the core is the one Path describes.
  static void kill_old_core(FirstConfig first_config);
  static void kill_old_core(CoreLaunch launch, FirstConfig first_config);
  static CoreExtraManager& global();

  std::expected<void, std::string> run_core();
  void on_terminated(std::uint32_t pid);

  // For the exit path: ends the extra core for good and removes its pid file.
  void stop_at_exit();

 private:
  void recover(std::uint32_t pid);

  CoreSidecar sidecar_;
};

}  // namespace app::clash
