/*
 * Opens a file or an address from the page with the desktop's default program. The command first
 * passes the text through open_target together with the download folder, and only a target
 * accepted there reaches hand_to_desktop; a refusal is logged and returned to the page.
 */
#include "shell/desktop/open.h"

#include <cstdlib>

#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

#include "runtime/logger.h"
#include "shell/common/open_target.h"
#include "utils/path.h"

namespace app::shell::desktop::open {

using records::JsonValue;

namespace {

std::expected<void, std::string> hand_to_desktop(const OpenTarget& target) {
  const auto text = QString::fromStdString(target.text);
  if (const char* opener = std::getenv("MORVANE_TEST_OPENER"); opener && *opener) {
    // Success means that the opener was started; its own exit code is not waited for.
    if (!QProcess::startDetached(QString::fromLocal8Bit(opener), {text}))
      return std::unexpected(std::string("failed to run the opener"));
    return {};
  }
  // fromLocalFile keeps characters such as '#' as part of the path, where URL parsing would split
  // there. Strict mode rejects a malformed address instead of repairing it.
  const QUrl url = target.kind == OpenTarget::Kind::file ? QUrl::fromLocalFile(text) : QUrl(text, QUrl::StrictMode);
  if (!url.isValid()) return std::unexpected("not allowed to open " + utils::path::debug_quoted(target.text) + ": not a valid address");
  if (!QDesktopServices::openUrl(url)) return std::unexpected(std::string("the desktop could not open it"));
  return {};
}

}  // namespace

void register_commands(CommandTable& table) {
  table.add("shell|open", [](const JsonValue& args, Reply reply) {
    auto path = text_argument(args, "path", "shell|open");
    if (!path) return reply(std::unexpected(path.error()));
    auto target = open_target(*path, utils::path::Path::global().download_dir);
    if (!target) {
      runtime::logger("app::shell::desktop::open")->warn("{}", target.error());
      return reply(std::unexpected(target.error()));
    }
    auto opened = hand_to_desktop(*target);
    if (!opened) return reply(std::unexpected(opened.error()));
    reply(JsonValue(nullptr));
  });
}

}  // namespace app::shell::desktop::open
