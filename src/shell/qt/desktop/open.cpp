#include "shell/qt/desktop/open.h"

#include <cstdlib>

#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

#include "runtime/logger.h"
#include "shell/common/open_target.h"
#include "text/quoted.h"
#include "utils/path.h"

namespace app::shell::desktop::open {

using records::JsonValue;

namespace {

spdlog::logger& log() { return runtime::logger_of<"app::shell::desktop::open">(); }

struct OpenArguments {
  std::string path;  // an http or https address, or a file in the download folder
};
constexpr auto describe(const OpenArguments*) {
  return records::record("open arguments", records::Absent::skip, records::field("path", &OpenArguments::path));
}

std::expected<void, std::string> hand_to_desktop(const OpenTarget& target) {
  const auto text = QString::fromStdString(target.text);
  if (const char* opener = std::getenv("MORVANE_TEST_OPENER"); opener && *opener) {
    if (!QProcess::startDetached(QString::fromLocal8Bit(opener), {text}))
      return std::unexpected(std::string("failed to run the opener"));
    return {};
  }
  const QUrl url = target.kind == OpenTarget::Kind::file ? QUrl::fromLocalFile(text) : QUrl(text, QUrl::StrictMode);
  if (!url.isValid()) return std::unexpected("not allowed to open " + text::quoted(target.text) + ": not a valid address");
  if (!QDesktopServices::openUrl(url)) return std::unexpected(std::string("the desktop could not open it"));
  return {};
}

}  // namespace

void register_commands(CommandTable& table) {
  table.add("shell|open", [](const JsonValue& args, Reply reply) {
    auto arguments = read_arguments<OpenArguments>(args, "shell|open");
    if (!arguments) return reply(std::unexpected(arguments.error()));
    auto target = open_target(arguments->path, utils::path::Path::global().download_dir);
    if (!target) {
      log().warn("{}", target.error());
      return reply(std::unexpected(target.error()));
    }
    auto opened = hand_to_desktop(*target);
    if (!opened) return reply(std::unexpected(opened.error()));
    reply(JsonValue(nullptr));
  });
}

}  // namespace app::shell::desktop::open
