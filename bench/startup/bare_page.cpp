// The smallest Qt WebEngine program that shows a page: one window with a view
// of a bare HTML text. The start-up bench times it beside the client, in the
// same run, as the floor the client's start is measured against.
#include <QApplication>
#include <QWebEngineView>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QWebEngineView view;
  view.resize(400, 300);
  view.setHtml(QStringLiteral("<!doctype html><html><head><title>bare</title></head><body><p>bare page</p></body></html>"));
  view.show();
  return QApplication::exec();
}
