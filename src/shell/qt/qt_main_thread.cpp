/*
 * Carries actions from the calling thread to the Qt main loop. Success means that the action was
 * queued, not that it has run.
 */
#include "shell/qt/qt_main_thread.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "runtime/task_guard.h"

namespace app::shell {

std::expected<void, std::string> QtMainThread::post(runtime::MainAction action) {
  auto* application = QCoreApplication::instance();
  if (closed_ || !application) return std::unexpected(std::string("the main event loop has ended"));
  // Queued even for a caller already on the main thread, so the action never runs inside post.
  const bool queued = QMetaObject::invokeMethod(
      application, [action = std::move(action)] { runtime::run_guarded(action); }, Qt::QueuedConnection);
  if (!queued) return std::unexpected(std::string("the main event loop refused the action"));
  return {};
}

}  // namespace app::shell
