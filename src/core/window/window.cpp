/*
 * Brings the main window on screen along one of two paths. When no window exists, it is built
 * hidden, sized, placed and clamped, and a delayed call then shows it. When one exists, it is
 * optionally fitted and centred, then restored only if it is hidden or minimised. Failures of
 * single steps go to the log through one helper, while the functions that return a result leave
 * the logging to their caller. The position saved here is the one a later rebuild reads back.
 */
#include "core/window/window.h"

#include "runtime/logger.h"

namespace app::core::window {
namespace {

spdlog::logger& log() { return runtime::logger_of<"app::core::window">(); }

// Logs a failed step, with the given text or the step's own, and goes on.
void step(const std::expected<void, std::string>& result, std::string_view text = {}) {
  // An empty text means the step's own error is logged; a given text replaces it entirely.
  if (!result) log().error("{}", text.empty() ? result.error() : std::string(text));
}

// A window built anew goes where the user left the last one, when both coordinates are known.
void place_new_window(const WindowServices& services) {
  auto saved = services.settings->window_position();
  // If the settings can't be read, the window is neither moved nor centred and stays where build
  // put it.
  if (!saved) return log().error("{}", saved.error());
  if (saved->x && saved->y) return step(services.window->set_position({*saved->x, *saved->y}));
  step(services.window->center());
}

// Clamping comes first, so a hidden window is already inside its monitor when it appears.
void restore_and_focus(WindowPort& window) {
  step(clamp_window_position(window));
  step(window.unminimize(), "set win unminimize");
  step(window.show(), "set win visible");
  step(window.set_focus(), "set win focus");
}

}  // namespace

void create_main_window(const WindowServices& services, bool fit) {
  auto& window = *services.window;
  if (!window.exists()) {
    if (auto built = window.build(); !built) {
      log().error("failed to create window, {}", built.error());
      return;
    }
    // The size is set before the place because clamping measures the window and centring depends
    // on its size too.
    step(fit_window_size(window));
    place_new_window(services);
    step(clamp_window_position(window));
    // The lambda holds its own copy of services, so the shared window and frame shadow outlive the
    // caller during the delay. The settings pointer is copied as a bare pointer and isn't kept
    // alive by it.
    services.run_later(finish_delay, [services] { finish_main_window(services); });
    return;
  }
  if (fit) {
    step(fit_window_size(window));
    step(window.center(), "set win center");
  }
  auto visible = window.is_visible();
  // Without knowing whether the window is visible there is no way to choose a path, so the call
  // ends here.
  if (!visible) {
    log().error("{}", visible.error());
    return;
  }
  if (*visible) {
    // A minimised window counts as visible, but the user asked to see it.
    auto minimized = window.is_minimized();
    if (!minimized) {
      log().error("{}", minimized.error());
      return;
    }
    if (!*minimized) return;
  }
  restore_and_focus(window);
}

std::expected<void, std::string> fit_window_size(WindowPort& window) {
  auto monitor = window.current_monitor();
  // A failed query and a window on no monitor both count as success, since there is nothing to fit
  // to.
  if (!monitor || !*monitor) return {};
  return window.set_size(fitted_size(**monitor));
}

std::expected<void, std::string> clamp_window_position(WindowPort& window) {
  auto monitor = window.current_monitor();
  if (!monitor || !*monitor) return {};
  auto inner = window.inner_size();
  if (!inner) return std::unexpected(inner.error());
  auto scale = window.scale_factor();
  if (!scale) return std::unexpected(scale.error());
  auto outer = window.outer_position();
  if (!outer) return std::unexpected(outer.error());
  return window.set_position(clamped_position(**monitor, *inner, *outer, *scale));
}

void finish_main_window(const WindowServices& services) {
  auto& window = *services.window;
  // The window may have gone during the delay, so its existence is checked again.
  if (!window.exists()) {
    log().error("failed to create window, get_window is None");
    return;
  }
  if (auto handle = window.native_handle()) {
    (void)services.frame_shadow->extend_frame(*handle, shadow_margins);  // its result does not matter
  } else {
    log().error("set win shadow");
  }
  step(window.show(), "set win visible");
  step(window.unminimize(), "set win unminimize");
  step(window.set_focus(), "set win focus");
}

std::expected<void, std::string> save_window_position(const WindowServices& services, bool save) {
  auto& window = *services.window;
  if (!window.exists()) return std::unexpected(std::string("failed to get window"));
  auto scale = window.scale_factor();
  if (!scale) return std::unexpected(scale.error());
  auto outer = window.outer_position();
  if (!outer) return std::unexpected(outer.error());
  // The shell reports physical pixels while set_position takes logical ones, so the division lets
  // a rebuild pass the value straight back. At scale 2, an outer x of 300 is stored as 150.
  const enhance::setting::Position position{static_cast<double>(outer->x) / *scale,
                                            static_cast<double>(outer->y) / *scale};
  return services.settings->set_window_position(position, save);
}

}  // namespace app::core::window
