#include "shell/qt/main_window.h"

#include <QCloseEvent>
#include <QShortcut>
#include <QVBoxLayout>

namespace app::shell {

MainWindow::MainWindow(QWidget* view) {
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

void MainWindow::closeEvent(QCloseEvent* event) {
  event->ignore();
  Q_EMIT close_requested();
}

}  // namespace app::shell
