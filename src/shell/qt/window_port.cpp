/*
 * Carries out the window code's requests on one Qt window and reports its state back. Apart from
 * exists and build, each method fetches the guarded pointer first and answers with an error, or
 * with no value for the native handle, once the window is gone. Sizes and positions coming in are
 * logical and are rounded to Qt's whole numbers; those going out are multiplied by a device-pixel
 * ratio to become physical. The monitor is scaled by its screen's ratio, the window's own size and
 * position by the window's.
 */
#include "shell/qt/window_port.h"

#include <cmath>

#include <QGuiApplication>
#include <QScreen>

namespace app::shell {
namespace {

using Done = std::expected<void, std::string>;

std::unexpected<std::string> gone() { return std::unexpected(std::string("failed to get window")); }

// Rounds to the nearest whole pixel, halves away from zero: 801 at ratio 1.25 is 1001.25 and gives
// 1001, while -3 at 1.5 is -4.5 and gives -5.
std::int64_t physical(int value, double ratio) { return std::llround(value * ratio); }
int logical(double value) { return static_cast<int>(std::lround(value)); }

// The screen under the window's middle: a hidden window placed on another
// monitor still reports the screen it was created on.
QScreen* screen_of(const QWidget& window) {
  // screenAt gives null when the middle lies on no screen, as in a gap between monitors.
  QScreen* screen = QGuiApplication::screenAt(window.frameGeometry().center());
  return screen ? screen : window.screen();
}

}  // namespace

// QPointer becomes null by itself when the window is destroyed.
bool QtWindowPort::exists() { return !window_.isNull(); }

// The shell builds the window once, with the page's view inside; it lives
// until the process ends, so there is nothing to build again.
Done QtWindowPort::build() {
  return std::unexpected(std::string("the window cannot be built again once it is gone"));
}

std::expected<bool, std::string> QtWindowPort::is_visible() {
  MainWindow* const window = window_.data();
  if (!window) return gone();
  return window->isVisible();
}

std::expected<bool, std::string> QtWindowPort::is_minimized() {
  MainWindow* const window = window_.data();
  if (!window) return gone();
  return window->isMinimized();
}

Done QtWindowPort::center() {
  MainWindow* const window = window_.data();
  if (!window) return gone();
  QScreen* screen = screen_of(*window);
  if (!screen) return std::unexpected(std::string("the window is on no screen"));
  const QRect area = screen->geometry();
  const QSize frame = window->frameGeometry().size();
  // Half the free space goes on each side, counted from the screen's own corner: on a screen at x
  // 1920 that is 1920 wide, an 800 wide frame moves to 1920 + 1120 / 2 = 2480. The frame's size is
  // used because move places the frame, not the content.
  window->move(area.x() + (area.width() - frame.width()) / 2, area.y() + (area.height() - frame.height()) / 2);
  return {};
}

Done QtWindowPort::unminimize() {
  MainWindow* const window = window_.data();
  if (!window) return gone();
  // Clearing this one flag keeps the others, such as maximized.
  if (window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
  return {};
}

Done QtWindowPort::show() {
  MainWindow* const window = window_.data();
  if (!window) return gone();
  window->show();
  return {};
}

Done QtWindowPort::set_focus() {
  MainWindow* const window = window_.data();
  if (!window) return gone();
  window->raise();
  window->activateWindow();
  return {};
}

Done QtWindowPort::set_size(core::window::LogicalSize size) {
  MainWindow* const window = window_.data();
  if (!window) return gone();
  // The window is not resizable by the user.
  window->setFixedSize(logical(size.width), logical(size.height));
  return {};
}

Done QtWindowPort::set_position(core::window::LogicalPosition position) {
  MainWindow* const window = window_.data();
  if (!window) return gone();
  window->move(logical(position.x), logical(position.y));
  return {};
}

std::expected<std::optional<core::window::Monitor>, std::string> QtWindowPort::current_monitor() {
  MainWindow* const window = window_.data();
  if (!window) return gone();
  QScreen* screen = screen_of(*window);
  // Being on no screen is a valid answer here, while center has to treat it as an error.
  if (!screen) return std::nullopt;
  const double ratio = screen->devicePixelRatio();
  const QRect area = screen->geometry();
  return core::window::Monitor{{physical(area.x(), ratio), physical(area.y(), ratio)},
                               {physical(area.width(), ratio), physical(area.height(), ratio)},
                               ratio};
}

std::expected<core::window::PhysicalSize, std::string> QtWindowPort::inner_size() {
  MainWindow* const window = window_.data();
  if (!window) return gone();
  const double ratio = window->devicePixelRatioF();
  return core::window::PhysicalSize{physical(window->width(), ratio), physical(window->height(), ratio)};
}

std::expected<core::window::PhysicalPosition, std::string> QtWindowPort::outer_position() {
  MainWindow* const window = window_.data();
  if (!window) return gone();
  const double ratio = window->devicePixelRatioF();
  // pos() is the corner of the frame, the same point move sets in set_position; width() and
  // height() in inner_size leave the frame out.
  const QPoint outer = window->pos();
  return core::window::PhysicalPosition{physical(outer.x(), ratio), physical(outer.y(), ratio)};
}

std::expected<double, std::string> QtWindowPort::scale_factor() {
  MainWindow* const window = window_.data();
  if (!window) return gone();
  return window->devicePixelRatioF();
}

std::optional<std::uintptr_t> QtWindowPort::native_handle() {
  MainWindow* const window = window_.data();
  if (!window) return std::nullopt;
  // winId creates the native window if the widget has none yet, so this is more than a plain
  // query.
  return static_cast<std::uintptr_t>(window->winId());
}

}  // namespace app::shell
