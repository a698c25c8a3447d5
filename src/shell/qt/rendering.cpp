#include "shell/qt/rendering.h"

#include <QByteArray>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QString>
#include <QtGlobal>
#include <array>

#include "platform/environment.h"
#include "platform/render_nodes.h"
#include "shell/common/gpu_renderer.h"

namespace app::shell {
namespace {

bool software_chosen = false;

QtMessageHandler next_handler = nullptr;

// Passes every message on but the notices of the OpenGL context we chose not to have.
void without_software_drawing_notices(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtWarningMsg && is_software_drawing_notice(message.toStdString())) return;
  next_handler(type, context, message);
}

// The page is a small window of text, pictures and short motions. With a GPU, the engine
// composites its frames there and each costs the CPU little. Without one, the engine's
// software compositor draws the page well within a frame, and no OpenGL driver is loaded into
// the client (where there is no GPU, Mesa's is a JIT compiler of some 40 MB): no GPU thread
// runs in the engine, and a frame costs a fraction of what it costs through a software OpenGL
// driver. What the user set in the environment stays.
void use_software_rendering() {
  software_chosen = true;
  // The window's scene (the web view is a Qt Quick item) is drawn by Qt's raster painter.
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  // The engine composites in software and never asks for a GPU context.
  QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  if (!flags.contains("--disable-gpu")) {
    if (!flags.isEmpty()) flags += ' ';
    flags += "--disable-gpu";
    platform::environment::set_for_client("QTWEBENGINE_CHROMIUM_FLAGS", flags.toStdString(), false);
  }
}

bool gpu_draws_on_the_cpu() {
  QOffscreenSurface surface;
  surface.create();
  QOpenGLContext context;
  if (!context.create() || !context.makeCurrent(&surface)) return true;
  const auto* renderer = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
  const bool software = is_software_renderer(renderer ? renderer : "");
  context.doneCurrent();
  return software;
}

}  // namespace

void choose_rendering() {
  if (platform::has_usable_render_node()) return;
  use_software_rendering();
  // Qt would still make an OpenGL context on X11 to share with the engine:
  // nothing uses it now, and making it loads the driver.
  platform::environment::set_for_client("QT_XCB_GL_INTEGRATION", "none", true);
  // Qt and the engine still ask for that context and warn that there is none:
  // the client chose so, and says nothing about it.
  next_handler = qInstallMessageHandler(without_software_drawing_notices);
}

Rendering confirm_rendering() {
  if (!software_chosen && gpu_draws_on_the_cpu()) use_software_rendering();
  return software_chosen ? Rendering::software : Rendering::gpu;
}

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

std::string_view rendering_name(Rendering rendering) {
  return rendering == Rendering::gpu ? "composited by the GPU" : "composited in software";
}

}  // namespace app::shell
