#include "shell/qt/app_icon.h"

#include <string>

#include "runtime/logger.h"
#include "utils/app.h"

namespace app::shell {
namespace {

spdlog::logger& log() { return runtime::logger_of<"app::shell::app_icon">(); }

// The sizes of the freedesktop icon theme that trays, panels and task switchers ask for.
constexpr int icon_sizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

}  // namespace

QIcon application_icon(const std::filesystem::path& resource_dir) {
  QIcon icon;
  const auto dir = utils::app::icon_dir(resource_dir);
  for (const int size : icon_sizes) {
    const auto file = dir / (std::to_string(size) + "x" + std::to_string(size) + ".png");
    if (std::filesystem::exists(file)) icon.addFile(QString::fromStdString(file.string()), QSize(size, size));
  }
  // The largest image only where the sized ones are missing: every size of the window's icon is
  // held unpacked (a 512-pixel one alone is a megabyte) and sent to the window manager.
  if (const auto largest = utils::app::icon_file(resource_dir); icon.isNull() && std::filesystem::exists(largest))
    icon.addFile(QString::fromStdString(largest.string()), QSize(512, 512));
  return icon;
}

void report_missing_icon(const std::filesystem::path& resource_dir) {
  if (const auto icon = utils::app::icon_file(resource_dir); !std::filesystem::exists(icon))
    log().error("the application icon is missing: {}", icon.string());
}

}  // namespace app::shell
