/*
 * Puts a fatal start error into a modal box titled with the product name.
 */
#include "shell/qt/start_failure.h"

#include <QGuiApplication>
#include <QMessageBox>

#include "utils/app.h"

namespace app::shell {

void tell_start_failure(const std::string& text) {
  const auto platform = QGuiApplication::platformName();
  // Nobody could close a box on these platforms, so critical() would block start-up forever.
  if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) return;
  const auto& name = utils::app::product_name;
  // The explicit size means the name needs no terminating null.
  QMessageBox::critical(nullptr, QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())),
                        QString::fromStdString(text));
}

}  // namespace app::shell
