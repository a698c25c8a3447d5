#include "shell/main_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace app::shell {

MainWindow::MainWindow(QWebEngineView* view) {
  setObjectName(QStringLiteral("main"));
  setWindowTitle(QStringLiteral("Morvane"));
  setFixedSize(main_window_width, main_window_height);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view);
  view->setParent(this);

  // A window shortcut is live exactly while this window has the focus, so
  // Ctrl+Q quits from here and reaches any other program untouched.
  auto* quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
  quit->setContext(Qt::WindowShortcut);
  connect(quit, &QShortcut::activated, this, &MainWindow::quit_requested);
}

void MainWindow::show_main(bool fit) {
  QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->availableGeometry() : QRect();
  if (fit && area.isValid()) {
    const QSize size(std::min(main_window_width, area.width()), std::min(main_window_height, area.height()));
    setFixedSize(size);
    move(area.center() - QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
  }
  if (isVisible() && !isMinimized()) return;
  if (area.isValid() && !area.intersects(frameGeometry())) {
    // Off its monitor (a screen was removed since): bring it back inside.
    move(std::clamp(x(), area.left(), std::max(area.left(), area.right() - width())),
         std::clamp(y(), area.top(), std::max(area.top(), area.bottom() - height())));
  }
  showNormal();
  raise();
  activateWindow();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  event->ignore();
  Q_EMIT close_requested();
}

}  // namespace app::shell
