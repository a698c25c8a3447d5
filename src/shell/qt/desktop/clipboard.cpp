/*
 * Gives the page two commands, one to read and one to replace the text on the system clipboard.
 */
#include "shell/qt/desktop/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace app::shell::desktop::clipboard {

using records::JsonValue;

namespace {

struct WriteTextArguments {
  std::string text;
};
constexpr auto describe(const WriteTextArguments*) {
  return records::record("clipboard text", records::Absent::skip, records::field("text", &WriteTextArguments::text));
}

}  // namespace

void register_commands(CommandTable& table) {
  // QClipboard belongs to the GUI thread, and both handlers use it directly, so commands must run
  // there.
  table.add("clipboard|read_text", [](const JsonValue&, Reply reply) {
    const auto* data = QGuiApplication::clipboard()->mimeData();
    // A clipboard without text, such as one holding only an image, answers null, which the page
    // can tell from an error.
    if (!data || !data->hasText()) return reply(JsonValue(nullptr));
    reply(JsonValue(QGuiApplication::clipboard()->text().toStdString()));
  });
  table.add("clipboard|write_text", [](const JsonValue& args, Reply reply) {
    // Arguments are checked first, so a malformed call leaves the clipboard as it was.
    auto arguments = read_arguments<WriteTextArguments>(args, "clipboard|write_text");
    if (!arguments) return reply(std::unexpected(arguments.error()));
    QGuiApplication::clipboard()->setText(QString::fromStdString(arguments->text));
    reply(JsonValue(nullptr));
  });
}

}  // namespace app::shell::desktop::clipboard
