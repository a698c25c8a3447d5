/*
 * Serves the page's save, message and confirm dialogs as commands. Each command checks its
 * arguments, builds a Qt dialog over the window, connects its finished signal to the reply and
 * hands it to show, which returns while the dialog is still open. The answer therefore arrives
 * later, from the signal, and the connection must be made before show. An environment variable can
 * close the dialogs without a user.
 */
#include "shell/desktop/dialog.h"

#include <cstdlib>
#include <string_view>

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

#include "shell/main_window.h"

namespace app::shell::desktop::dialog {

using records::JsonValue;

namespace {

QString qt(const std::string& text) { return QString::fromStdString(text); }

// An optional text argument: absent or null gives the empty text.
std::expected<std::string, std::string> optional_text(const JsonValue& args, std::string_view key,
                                                      std::string_view command) {
  if (!member(args, key)) return std::string();
  return text_argument(args, key, command);
}

// The unattended answer tests ask for, if any.
std::optional<bool> test_answer() {
  // Any value but "accept" and "reject" counts as unset, and the dialog then waits for the user.
  const char* answer = std::getenv("MORVANE_TEST_DIALOG_ANSWER");
  if (!answer) return std::nullopt;
  const std::string_view text(answer);
  if (text == "accept") return true;
  if (text == "reject") return false;
  return std::nullopt;
}

// Shows the dialog over the window without a nested event loop; done runs once when it closes.
void show(QDialog* dialog, std::function<void()> before_accept = {}) {
  // The dialog deletes itself once closed, so the commands keep no pointer to it beyond their
  // signal handlers.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::WindowModal);
  dialog->open();
  if (auto answer = test_answer()) {
    // The dialog is the timer's context object: if it is closed and deleted within the 300 ms, the
    // timer's call is dropped and does not touch a dead pointer.
    QTimer::singleShot(300, dialog, [dialog, accept = *answer, before_accept = std::move(before_accept)] {
      if (!accept) return dialog->reject();
      if (before_accept) before_accept();
      dialog->accept();
    });
  }
}

// "Name (*.a *.b)" per filter, as the file dialog reads them.
QStringList name_filters(const JsonValue* filters) {
  QStringList list;
  // An absent or malformed list gives no filters, and the caller then leaves the dialog's own
  // setting alone.
  if (!filters || !filters->as_array()) return list;
  for (const auto& filter : *filters->as_array()) {
    auto name = text_argument(filter, "name", "dialog|save");
    const auto* extensions = filter.find("extensions");
    // A filter without a name or an extension array is skipped; the others still count, and the
    // command does not fail.
    if (!name || !extensions || !extensions->as_array()) continue;
    QStringList patterns;
    for (const auto& extension : *extensions->as_array()) {
      // The visitor yields a value for a JSON string alone, so numbers, nulls and other kinds
      // among the extensions are passed over.
      if (auto text = extension.visit([](const auto& v) -> std::optional<std::string> {
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::string>) return v;
            return std::nullopt;
          }))
        patterns << QStringLiteral("*.") + qt(*text);
    }
    // The name "Images" with the extensions "png" and "jpg" becomes "Images (*.png *.jpg)".
    list << qt(*name) + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
  }
  return list;
}

QMessageBox* message_box(QWidget* parent, const std::string& title, const std::string& text, QMessageBox::Icon icon) {
  auto* box = new QMessageBox(icon, qt(title), qt(text), QMessageBox::NoButton, parent);
  // By default Qt guesses whether a text is rich text; plain text shows any markup in the page's
  // message as it was written.
  box->setTextFormat(Qt::PlainText);
  return box;
}

}  // namespace

void register_commands(CommandTable& table, const PageServiceContext& context) {
  // The handlers keep this raw pointer, so the window has to outlive every call of these commands.
  QWidget* parent = context.window;

  table.add("dialog|save", [parent](const JsonValue& args, Reply reply) {
    auto title = optional_text(args, "title", "dialog|save");
    if (!title) return reply(std::unexpected(title.error()));
    auto default_path = optional_text(args, "defaultPath", "dialog|save");
    if (!default_path) return reply(std::unexpected(default_path.error()));
    auto* dialog = new QFileDialog(parent, qt(*title));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // An unattended answer acts on the Qt dialog object, so the platform's own dialog is used only
    // when no such answer is set.
    dialog->setOption(QFileDialog::DontUseNativeDialog, test_answer().has_value());
    if (auto filters = name_filters(args.find("filters")); !filters.isEmpty()) dialog->setNameFilters(filters);
    if (!default_path->empty()) dialog->selectFile(qt(*default_path));
    // Shared because the handler's own copies are const; the flag holds the command to one reply
    // even if finished is emitted again.
    auto answered = std::make_shared<bool>(false);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, reply, answered](int result) {
      if (*answered) return;
      *answered = true;
      const auto files = dialog->selectedFiles();
      // Cancelling, or accepting with nothing selected, answers null; otherwise the reply is the
      // first selected path.
      if (result == QDialog::Accepted && !files.isEmpty()) return reply(JsonValue(files.front().toStdString()));
      reply(JsonValue(nullptr));
    });
    show(dialog);
  });

  table.add("dialog|message", [parent](const JsonValue& args, Reply reply) {
    auto title = optional_text(args, "title", "dialog|message");
    auto message = text_argument(args, "message", "dialog|message");
    auto kind = optional_text(args, "kind", "dialog|message");
    auto ok = optional_text(args, "okLabel", "dialog|message");
    // All arguments are read first, then the first failed one in this order gives the error,
    // before any box is created.
    for (const auto* checked : {&title, &message, &kind, &ok}) {
      if (!*checked) return reply(std::unexpected(checked->error()));
    }
    // Any other kind, the empty text of an absent one included, shows the information icon.
    const auto icon = *kind == "error"     ? QMessageBox::Critical
                      : *kind == "warning" ? QMessageBox::Warning
                                           : QMessageBox::Information;
    auto* box = message_box(parent, *title, *message, icon);
    box->addButton(ok->empty() ? QStringLiteral("OK") : qt(*ok), QMessageBox::AcceptRole);
    // The result is ignored: however the box is closed, the page gets null.
    QObject::connect(box, &QDialog::finished, box, [reply](int) { reply(JsonValue(nullptr)); });
    show(box);
  });

  table.add("dialog|confirm", [parent](const JsonValue& args, Reply reply) {
    auto title = optional_text(args, "title", "dialog|confirm");
    auto message = text_argument(args, "message", "dialog|confirm");
    auto ok = optional_text(args, "okLabel", "dialog|confirm");
    auto cancel = optional_text(args, "cancelLabel", "dialog|confirm");
    for (const auto* checked : {&title, &message, &ok, &cancel}) {
      if (!*checked) return reply(std::unexpected(checked->error()));
    }
    auto* box = message_box(parent, *title, *message, QMessageBox::Question);
    auto* yes = box->addButton(ok->empty() ? QStringLiteral("OK") : qt(*ok), QMessageBox::AcceptRole);
    box->addButton(cancel->empty() ? QStringLiteral("Cancel") : qt(*cancel), QMessageBox::RejectRole);
    // Pressing Enter confirms unless the user has moved the focus.
    box->setDefaultButton(yes);
    // A box closed by its own button reports that button; a test answer or
    // the window's close button report the dialog's result.
    QObject::connect(box, &QDialog::finished, box, [box, yes, reply](int result) {
      const bool accepted = box->clickedButton() ? box->clickedButton() == yes : result == QDialog::Accepted;
      reply(JsonValue(accepted));
    });
    show(box);
  });
}

}  // namespace app::shell::desktop::dialog
