#include "shell/qt/page_visibility.h"

#include <QGuiApplication>
#include <QWebEnginePage>
#include <QWidget>
#include <QWindow>
#include <xcb/xcb.h>

#include <cstdlib>

#include "platform/allocator.h"

namespace app::shell {
namespace {

// X11 reports a window's covering only to clients that ask for it; the event mask keeps what
// Qt asked for.
std::optional<std::uint32_t> report_covering(QWidget& window) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !x11->connection()) return std::nullopt;
  xcb_connection_t* connection = x11->connection();
  const auto id = static_cast<xcb_window_t>(window.winId());
  auto* attributes = xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, id), nullptr);
  if (!attributes) return std::nullopt;
  const std::uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_VISIBILITY_CHANGE;
  std::free(attributes);
  xcb_change_window_attributes(connection, id, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(connection);
  return id;
}

}  // namespace

PageVisibility::PageVisibility(QWidget* window, QWebEnginePage* page) : window_(window), page_(page) {
  window_->installEventFilter(this);
  QCoreApplication::instance()->installNativeEventFilter(this);
}

PageVisibility::~PageVisibility() { QCoreApplication::instance()->removeNativeEventFilter(this); }

bool PageVisibility::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Show:
      if (watched == window_) on_shown();
      break;
    case QEvent::Hide:
    case QEvent::WindowStateChange:
      follow_soon();
      break;
    case QEvent::Expose:
      // After the window was shown: a window that the window manager unmaps (minimised, or on
      // another workspace) is no longer exposed.
      if (auto* handle = window_->windowHandle(); watched == handle) {
        unexposed_ = !handle->isExposed();
        follow_soon();
      }
      break;
    default:
      break;
  }
  return false;
}

bool PageVisibility::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
  if (!x11_window_ || type != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  if ((event->response_type & 0x7f) != XCB_VISIBILITY_NOTIFY) return false;
  const auto* visibility = static_cast<const xcb_visibility_notify_event_t*>(message);
  if (visibility->window != *x11_window_) return false;
  covered_ = visibility->state == XCB_VISIBILITY_FULLY_OBSCURED;
  follow_soon();
  return false;
}

void PageVisibility::on_shown() {
  // Exposure and covering are told anew after each show.
  unexposed_ = false;
  covered_ = false;
  if (auto* handle = window_->windowHandle()) handle->installEventFilter(this);
  if (!x11_window_) x11_window_ = report_covering(*window_);
  follow_soon();
}

// The window's state is complete only once its event has been handled (during a hide event
// it still counts as visible).
void PageVisibility::follow_soon() { QMetaObject::invokeMethod(this, &PageVisibility::follow, Qt::QueuedConnection); }

void PageVisibility::follow() {
  if (!page_) return;
  const bool visible = window_->isVisible() && !window_->isMinimized() && !unexposed_ && !covered_;
  if (page_->isVisible() == visible) return;
  page_->setVisible(visible);
  // Out of sight the client mostly waits: what it freed while shown goes back to the system.
  if (!visible) platform::allocator::release_free_memory();
}

}  // namespace app::shell
