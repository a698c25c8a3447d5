#pragma once
// The main window brought on screen: fitted to its monitor and centred at
// start-up, kept inside the monitor, and its place saved when it is hidden and
// at exit (a window built anew goes back there). A close only ever hides it.
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "core/window/port.h"
#include "enhance/setting.h"
#include "platform/frame_shadow.h"

namespace app::core::window {

// From building a new window to showing it.
inline constexpr std::chrono::milliseconds finish_delay{888};
inline constexpr platform::FrameMargins shadow_margins{1, 1, 1, 1};

struct WindowServices {
  std::shared_ptr<WindowPort> window;
  std::shared_ptr<platform::FrameShadow> frame_shadow;
  enhance::setting::SettingManager* settings = nullptr;
  // Runs an action on the main thread once the delay has passed.
  std::function<void(std::chrono::milliseconds, std::function<void()>)> run_later;
};

// On the main thread. With fit (start-up), the window is first fitted to its
// monitor and centred. A hidden or minimised window
// is then kept inside its monitor, restored, shown and focused; a window on
// screen is left as it is. A window that no longer exists is built again, at
// the saved place (or centred).
// Every failure is logged and the next step still runs.
void create_main_window(const WindowServices& services, bool fit);

// The configured size, or a smaller one of the same shape on a short monitor.
std::expected<void, std::string> fit_window_size(WindowPort& window);

// Moves the window inside its monitor (also when it already is).
std::expected<void, std::string> clamp_window_position(WindowPort& window);

// Shows a newly built window with its frame shadow.
void finish_main_window(const WindowServices& services);

// Stores the window's outer position in logical pixels in the settings (the
// file is written with save, and only when the position changed).
std::expected<void, std::string> save_window_position(const WindowServices& services, bool save);

}  // namespace app::core::window
