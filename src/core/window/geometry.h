#pragma once
// Sizes and places of the main window: fitted to the height of its monitor and
// kept inside that monitor. Physical values are the screen's pixels; logical
// ones are physical divided by a scale factor.
#include <cstdint>

namespace app::core::window {

struct LogicalSize {
  double width = 0;
  double height = 0;
  friend bool operator==(const LogicalSize&, const LogicalSize&) = default;
};

struct LogicalPosition {
  double x = 0;
  double y = 0;
  friend bool operator==(const LogicalPosition&, const LogicalPosition&) = default;
};

struct PhysicalSize {
  std::int64_t width = 0;
  std::int64_t height = 0;
};

struct PhysicalPosition {
  std::int64_t x = 0;
  std::int64_t y = 0;
};

// A monitor's rectangle in the desktop, and its scale factor.
struct Monitor {
  PhysicalPosition position;
  PhysicalSize size;
  double scale_factor = 1;
};

// The configured size of the window.
inline constexpr LogicalSize configured_size{375, 778};
// Kept free below the fitted height.
inline constexpr double fit_margin = 72;
// Kept free at the bottom of the monitor, and allowed for the frame above the page.
inline constexpr double bottom_margin = 40;
inline constexpr double frame_allowance = 32;

// The configured size when the monitor is tall enough, else the same aspect
// ratio at the monitor's height less the margin.
LogicalSize fitted_size(const Monitor& monitor);

// The window's outer position moved inside its monitor: not left of or above
// the monitor, and far enough from the right and bottom edges for the page and
// its frame. The top-left bound wins when the window is larger than the monitor.
LogicalPosition clamped_position(const Monitor& monitor, PhysicalSize inner_size, PhysicalPosition outer_position,
                                 double window_scale);

}  // namespace app::core::window
