/*
 * Converts a monitor's physical rectangle to logical units and derives from it the window's size
 * or its nearest allowed position, as pure arithmetic that leaves applying the result to the
 * caller.
 */
#include "core/window/geometry.h"

#include <algorithm>

namespace app::core::window {
namespace {

double logical(std::int64_t physical, double scale) { return static_cast<double>(physical) / scale; }

}  // namespace

LogicalSize fitted_size(const Monitor& monitor) {
  const double available = logical(monitor.size.height, monitor.scale_factor) - fit_margin;
  // A monitor 1080 pixels high at scale 1.5 leaves 720 - 72 = 648, below 778, so the width becomes
  // 375 / 778 * 648, about 312.3.
  if (configured_size.height > available)
    return {configured_size.width / configured_size.height * available, available};
  return configured_size;
}

LogicalPosition clamped_position(const Monitor& monitor, PhysicalSize inner_size, PhysicalPosition outer_position,
                                 double window_scale) {
  // Monitor values are divided by the monitor's own scale, window values by window_scale; mixing
  // the two would shift the bounds.
  const double left = logical(monitor.position.x, monitor.scale_factor);
  const double top = logical(monitor.position.y, monitor.scale_factor);
  const double limit_x =
      left + logical(monitor.size.width, monitor.scale_factor) - logical(inner_size.width, window_scale);
  // At scale 1, a monitor at y 0 and 1080 high with a page 778 high gives 1080 - 40 - (778 + 32) =
  // 230 as the lowest top edge.
  const double limit_y = top + logical(monitor.size.height, monitor.scale_factor) - bottom_margin -
                         (logical(inner_size.height, window_scale) + frame_allowance);
  // Not std::clamp: a window larger than the monitor makes the limit fall below the lower bound.
  return {std::min(std::max(logical(outer_position.x, window_scale), left), limit_x),
          std::min(std::max(logical(outer_position.y, window_scale), top), limit_y)};
}

}  // namespace app::core::window
