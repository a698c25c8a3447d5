// The smallest Qt WebEngine program that shows a page: one window of the client's size with a
// view of a bare HTML text, drawn the way the client draws (the same engine settings). The
// start-up and footprint benches run it beside the client, in the same run, as the floor the
// client is measured against.
#include <QApplication>
#include <QWebEngineView>

#include "shell/qt/main_window.h"
#include "shell/qt/rendering.h"

int main(int argc, char** argv) {
  app::shell::choose_rendering();
  QApplication application(argc, argv);
  app::shell::confirm_rendering();
  QWebEngineView view;
  view.setFixedSize(app::shell::main_window_width, app::shell::main_window_height);
  view.setHtml(QStringLiteral("<!doctype html><html><head><title>bare</title></head><body><p>bare page</p></body></html>"));
  view.show();
  return QApplication::exec();
}
