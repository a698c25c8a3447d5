#pragma once
// The window "main" as the window code reaches it through the desktop shell.
// Every operation runs on the main thread and may fail with the shell's text.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "core/window/geometry.h"

namespace app::core::window {

class WindowPort {
 public:
  virtual ~WindowPort() = default;
  // Whether the window exists; it may be built again when it does not.
  virtual bool exists() = 0;
  // Builds the window showing the page, hidden, titled with the application's name.
  virtual std::expected<void, std::string> build() = 0;
  virtual std::expected<bool, std::string> is_visible() = 0;
  virtual std::expected<bool, std::string> is_minimized() = 0;
  virtual std::expected<void, std::string> center() = 0;
  virtual std::expected<void, std::string> unminimize() = 0;
  virtual std::expected<void, std::string> show() = 0;
  virtual std::expected<void, std::string> set_focus() = 0;
  virtual std::expected<void, std::string> set_size(LogicalSize size) = 0;
  virtual std::expected<void, std::string> set_position(LogicalPosition position) = 0;
  // The monitor the window is on, or none.
  virtual std::expected<std::optional<Monitor>, std::string> current_monitor() = 0;
  virtual std::expected<PhysicalSize, std::string> inner_size() = 0;
  virtual std::expected<PhysicalPosition, std::string> outer_position() = 0;
  virtual std::expected<double, std::string> scale_factor() = 0;
  // The desktop's own handle of the window, when it has one.
  virtual std::optional<std::uintptr_t> native_handle() = 0;
};

}  // namespace app::core::window
