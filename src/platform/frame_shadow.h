#pragma once
// The thin shadow frame a new main window gets from the desktop's window
// manager, where the desktop needs to be asked for it.
#include <cstdint>
#include <expected>
#include <memory>
#include <string>

namespace app::platform {

struct FrameMargins {
  int left = 0;
  int right = 0;
  int top = 0;
  int bottom = 0;
};

class FrameShadow {
 public:
  virtual ~FrameShadow() = default;
  // Extends the window's frame into its client area by the margins.
  virtual std::expected<void, std::string> extend_frame(std::uintptr_t native_window, FrameMargins margins) = 0;
};

// X11 and Wayland window managers draw their windows' shadows themselves, so
// on Linux there is nothing to ask for and this does nothing.
std::unique_ptr<FrameShadow> make_frame_shadow();

}  // namespace app::platform
