#pragma once
// The window "main" as the window code reaches it: a Qt widget whose
// coordinates are logical; physical values are those times the screen's
// device-pixel ratio. Main thread only.
#include <QPointer>

#include "core/window/port.h"
#include "shell/qt/main_window.h"

namespace app::shell {

class QtWindowPort final : public core::window::WindowPort {
 public:
  explicit QtWindowPort(MainWindow* window) : window_(window) {}

  bool exists() override;
  std::expected<void, std::string> build() override;
  std::expected<bool, std::string> is_visible() override;
  std::expected<bool, std::string> is_minimized() override;
  std::expected<void, std::string> center() override;
  std::expected<void, std::string> unminimize() override;
  std::expected<void, std::string> show() override;
  std::expected<void, std::string> set_focus() override;
  std::expected<void, std::string> set_size(core::window::LogicalSize size) override;
  std::expected<void, std::string> set_position(core::window::LogicalPosition position) override;
  std::expected<std::optional<core::window::Monitor>, std::string> current_monitor() override;
  std::expected<core::window::PhysicalSize, std::string> inner_size() override;
  std::expected<core::window::PhysicalPosition, std::string> outer_position() override;
  std::expected<double, std::string> scale_factor() override;
  std::optional<std::uintptr_t> native_handle() override;

 private:
  QPointer<MainWindow> window_;
};

}  // namespace app::shell
