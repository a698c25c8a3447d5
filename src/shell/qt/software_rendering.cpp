#include "shell/qt/software_rendering.h"

#include <QByteArray>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QString>
#include <QtGlobal>
#include <array>

namespace app::shell {
namespace {

QtMessageHandler next_handler = nullptr;

// Passes every message on but the notices of the OpenGL context we chose not to have.
void without_software_drawing_notices(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtWarningMsg && is_software_drawing_notice(message.toStdString())) return;
  next_handler(type, context, message);
}

}  // namespace

bool is_software_drawing_notice(std::string_view message) {
  constexpr std::array notices{
      std::string_view("QXcbIntegration: Cannot create platform OpenGL context, neither GLX nor EGL are enabled"),
      std::string_view("No suitable graphics backend found"),
  };
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.remove_suffix(1);
  for (const auto notice : notices)
    if (message == notice) return true;
  return false;
}

// The page is a small window of text, pictures and short transitions; the
// engine's software compositor draws it well within a frame. Without the GPU
// no OpenGL driver is loaded into the client (where there is no GPU, Mesa's
// is a JIT compiler of some 40 MB), no GPU thread runs in the engine, and an
// animation on the page costs a fraction of the CPU it costs through a
// software OpenGL driver. What the user set in the environment stays.
void use_software_rendering() {
  // The window's scene (the web view is a Qt Quick item) is drawn by Qt's raster painter.
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  // The engine composites in software and never asks for a GPU context.
  QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  if (!flags.contains("--disable-gpu")) {
    if (!flags.isEmpty()) flags += ' ';
    flags += "--disable-gpu";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
  }
  // Qt would still make an OpenGL context on X11 to share with the engine:
  // nothing uses it now, and making it loads the driver.
  if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION")) qputenv("QT_XCB_GL_INTEGRATION", "none");
  // Qt and the engine still ask for that context and warn that there is none:
  // the client chose so, and says nothing about it.
  next_handler = qInstallMessageHandler(without_software_drawing_notices);
}

}  // namespace app::shell
