/*
 * Lets the page read and write the system clipboard as text through two commands, each answering
 * at once through its reply.
 */
#include "shell/desktop/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace app::shell::desktop::clipboard {

using records::JsonValue;

void register_commands(CommandTable& table) {
  table.add("clipboard|read_text", [](const JsonValue&, Reply reply) {
    const auto* data = QGuiApplication::clipboard()->mimeData();
    // Content without a text form, such as a bare image, reads as null and not as an error.
    if (!data || !data->hasText()) return reply(JsonValue(nullptr));
    reply(JsonValue(QGuiApplication::clipboard()->text().toStdString()));
  });
  table.add("clipboard|write_text", [](const JsonValue& args, Reply reply) {
    auto text = text_argument(args, "text", "clipboard|write_text");
    if (!text) return reply(std::unexpected(text.error()));
    QGuiApplication::clipboard()->setText(QString::fromStdString(*text));
    reply(JsonValue(nullptr));
  });
}

}  // namespace app::shell::desktop::clipboard
