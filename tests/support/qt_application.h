#pragma once
// One Qt application for a test program, on the offscreen platform, with the
// main-thread port posting into its event loop.
#include <memory>

#include <QApplication>

#include "runtime/main_thread.h"
#include "shell/qt/qt_main_thread.h"

namespace app::support {

inline QApplication& qt_application() {
  static int argc = 1;
  static char name[] = "morvane-test";
  static char* argv[] = {name, nullptr};
  static QApplication* application = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    auto* created = new QApplication(argc, argv);
    runtime::install_main_thread(std::make_shared<shell::QtMainThread>());
    return created;
  }();
  return *application;
}

// Runs what was posted to the main thread so far.
inline void run_posted() { QCoreApplication::processEvents(); }

}  // namespace app::support
