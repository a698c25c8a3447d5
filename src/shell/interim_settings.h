#pragma once
// The few settings the shell reads and writes ("setting.yaml": silent start
// and the window position), until the shared settings manager takes over.
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace app::shell {

class InterimSettings {
 public:
  explicit InterimSettings(std::filesystem::path file);
  bool enable_silent_start();
  // Stores and saves the position; an unchanged position writes nothing.
  std::expected<void, std::string> set_window_position(double x, double y);

 private:
  std::expected<void, std::string> save_locked();

  std::mutex mutex_;
  std::filesystem::path file_;
  std::string system_proxy_bypass_ = "localhost;127.*;192.168.*;<local>";
  bool enable_auto_launch_ = false;
  bool enable_silent_start_ = false;
  std::optional<double> x_, y_;
};

}  // namespace app::shell
