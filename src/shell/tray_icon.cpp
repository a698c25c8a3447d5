/*
 * Draws the application's icon in code, shows it in the system tray and passes its events to one
 * handler. Clicks on the icon and events from other code meet in dispatch, so both reach the
 * handler the same way.
 */
#include "shell/tray_icon.h"

#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

#include "runtime/logger.h"
#include "runtime/task_guard.h"

namespace app::shell {
namespace {

QIcon application_icon() {
  QIcon icon;
  // Two sizes give the desktop a small and a large image to scale from. Lengths are fractions of
  // the size: the margin of a sixteenth is 2 pixels at 32 and 32 pixels at 512.
  for (int size : {32, 512}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0x2f, 0x6f, 0xeb));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(0, 0, size, size).adjusted(size / 16.0, size / 16.0, -size / 16.0, -size / 16.0));
    painter.setPen(QPen(Qt::white, size / 9.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const double s = size;
    const QPointF m[] = {{s * 0.28, s * 0.70}, {s * 0.28, s * 0.32}, {s * 0.5, s * 0.55}, {s * 0.72, s * 0.32}, {s * 0.72, s * 0.70}};
    painter.drawPolyline(m, 5);
    // Painting must end before the pixmap is handed on, as the painter still holds it.
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace

TrayIcon::TrayIcon(TrayEventHandler handler, QObject* parent)
    : QObject(parent), handler_(std::move(handler)), icon_(new QSystemTrayIcon(application_icon(), this)) {
  connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    // Other activations, such as a double click or a context request, are dropped.
    if (reason == QSystemTrayIcon::Trigger) dispatch({TrayEvent::Kind::left_click, {}});
  });
  // The icon reports itself visible even with no tray host, so ask for the host.
  if (!QSystemTrayIcon::isSystemTrayAvailable())
    runtime::logger("app::shell::tray_icon")->warn("no system tray on this desktop; the icon is not shown");
  icon_->show();
}

void TrayIcon::dispatch(const TrayEvent& event) const {
  if (handler_) runtime::run_guarded([&] { handler_(event); });
}

}  // namespace app::shell
