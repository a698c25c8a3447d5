/*
 * Turns three page commands into Qt dialogs over the main window. A handler parses its arguments,
 * builds the dialog and returns at once; the reply waits in a lambda on the dialog's finished
 * signal and is sent when the user closes it. The save command also records a grant for the chosen
 * path, tied to the page that asked. Dialogs delete themselves after closing, so nothing may keep
 * a pointer to one beyond its finished handler.
 */
#include "shell/qt/desktop/dialog.h"

#include <vector>

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>

#include "runtime/logger.h"
#include "shell/qt/main_window.h"

namespace app::shell::desktop::dialog {

using records::JsonValue;

namespace {

spdlog::logger& log() { return runtime::logger_of<"app::shell::desktop::dialog">(); }

QString qt(const std::string& text) { return QString::fromStdString(text); }

struct FileFilter {
  std::string name;
  // Written without a dot, since name_filters puts "*." in front: "png" gives "*.png", but ".png"
  // would give "*..png".
  std::vector<std::string> extensions;
};
constexpr auto describe(const FileFilter*) {
  return records::record("file filter", records::Absent::skip, records::field("name", &FileFilter::name),
                         records::field("extensions", &FileFilter::extensions));
}

struct SaveArguments {
  std::optional<std::string> title;
  std::optional<std::string> default_path;
  std::optional<std::vector<FileFilter>> filters;
};
constexpr auto describe(const SaveArguments*) {
  using records::field;
  // The quoted names are the keys the page sends, in camel case where the member is not:
  // "defaultPath" fills default_path. Changing one breaks the page's calls.
  return records::record("save arguments", records::Absent::skip, field("title", &SaveArguments::title),
                         field("defaultPath", &SaveArguments::default_path), field("filters", &SaveArguments::filters));
}

struct MessageArguments {
  std::optional<std::string> title;
  std::string message;
  std::optional<std::string> kind;  // "error", "warning", else information
  std::optional<std::string> ok_label;
};
constexpr auto describe(const MessageArguments*) {
  using records::field;
  return records::record("message arguments", records::Absent::skip, field("title", &MessageArguments::title),
                         field("message", &MessageArguments::message), field("kind", &MessageArguments::kind),
                         field("okLabel", &MessageArguments::ok_label));
}

struct ConfirmArguments {
  std::optional<std::string> title;
  std::string message;
  std::optional<std::string> ok_label;
  std::optional<std::string> cancel_label;
};
constexpr auto describe(const ConfirmArguments*) {
  using records::field;
  return records::record("confirm arguments", records::Absent::skip, field("title", &ConfirmArguments::title),
                         field("message", &ConfirmArguments::message), field("okLabel", &ConfirmArguments::ok_label),
                         field("cancelLabel", &ConfirmArguments::cancel_label));
}

// Shows the dialog over the window without a nested event loop; its finished signal answers.
void show(QDialog* dialog) {
  // Frees the dialog, as no caller keeps it. Qt defers the deletion to the event loop, so a
  // finished handler can still read the dialog's state.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::WindowModal);
  // Returns at once; callers connect finished beforehand so that no answer is missed.
  dialog->open();
}

// "Name (*.a *.b)" per filter, as the file dialog reads them.
QStringList name_filters(const std::vector<FileFilter>& filters) {
  // A filter "Text" with the extensions txt and md becomes "Text (*.txt *.md)". No filters give an
  // empty list, and the save command then leaves the dialog's own default alone.
  QStringList list;
  for (const auto& filter : filters) {
    QStringList patterns;
    for (const auto& extension : filter.extensions) patterns << QStringLiteral("*.") + qt(extension);
    list << qt(filter.name) + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
  }
  return list;
}

QMessageBox* message_box(QWidget* parent, const std::string& title, const std::string& text, QMessageBox::Icon icon) {
  // Starts without standard buttons, because each caller adds its own with the page's labels.
  auto* box = new QMessageBox(icon, qt(title), qt(text), QMessageBox::NoButton, parent);
  // The text comes from the page; without this, Qt would guess the format and might render markup
  // in it.
  box->setTextFormat(Qt::PlainText);
  return box;
}

}  // namespace

void register_commands(CommandTable& table, const WindowCommandContext& context) {
  // The handlers keep this raw pointer, so the window must outlive their use.
  QWidget* parent = context.window;

  // The grants and the page counter are copied into the handler, because the context is only a
  // reference and may be gone when the command runs.
  table.add("dialog|save", [parent, grants = context.save_grants, pages = context.pages](const JsonValue& args,
                                                                                         Reply reply) {
    auto arguments = read_arguments<SaveArguments>(args, "dialog|save");
    if (!arguments) return reply(std::unexpected(arguments.error()));
    // Commands run on the main thread as they arrive: the page in the window is the one asking.
    const auto asked_by = pages ? pages->current() : PageGeneration::Number{0};
    const std::string default_path = arguments->default_path.value_or("");
    auto* dialog = new QFileDialog(parent, qt(arguments->title.value_or("")));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    if (auto filters = name_filters(arguments->filters.value_or(std::vector<FileFilter>{})); !filters.isEmpty())
      dialog->setNameFilters(filters);
    // A bare file name is offered in the user's home folder, not in the
    // program's working folder, which means nothing to the user.
    if (!default_path.empty() && QFileInfo(qt(default_path)).isRelative()) dialog->setDirectory(QDir::home());
    // Must follow setDirectory, because a relative name is taken against the current folder:
    // "a.txt" is offered in the home folder, while "/tmp/a.txt" brings its own.
    if (!default_path.empty()) dialog->selectFile(qt(default_path));
    // Makes a repeated finished signal harmless: the grant and the reply happen once. It sits
    // behind a pointer because the lambda cannot change a value it captured by copy.
    auto answered = std::make_shared<bool>(false);
    // The page number was read when the command arrived, not here. If page 3 asked and page 4 is
    // loaded when the user accepts, the grant is still made out to page 3.
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, reply, answered, grants, asked_by](int result) {
      if (*answered) return;
      *answered = true;
      const auto files = dialog->selectedFiles();
      // A cancel answers null, not an error. The result code is needed as well as the list, since
      // selectedFiles may still name the preselected file after a cancel.
      if (result != QDialog::Accepted || files.isEmpty()) return reply(JsonValue(nullptr));
      const std::string chosen = files.front().toStdString();
      // The user's choice makes that file, and nothing else, writable once for the page that asked.
      if (grants) {
        // Granted before the reply, so the permission is in place when the page learns the path. A
        // failed grant is only logged, and the path is still returned.
        if (auto granted = grants->grant(chosen, asked_by); !granted)
          log().warn("The chosen file stays closed to the page: {}", granted.error());
      }
      reply(JsonValue(chosen));
    });
    show(dialog);
  });

  table.add("dialog|message", [parent](const JsonValue& args, Reply reply) {
    auto arguments = read_arguments<MessageArguments>(args, "dialog|message");
    if (!arguments) return reply(std::unexpected(arguments.error()));
    const std::string kind = arguments->kind.value_or("");
    const std::string ok = arguments->ok_label.value_or("");
    const auto icon = kind == "error"     ? QMessageBox::Critical
                      : kind == "warning" ? QMessageBox::Warning
                                          : QMessageBox::Information;
    auto* box = message_box(parent, arguments->title.value_or(""), arguments->message, icon);
    // An empty label counts as a missing one, so the button is not left blank.
    box->addButton(ok.empty() ? QStringLiteral("OK") : qt(ok), QMessageBox::AcceptRole);
    // However the box was closed, the answer is null: the page learns only that it is gone.
    QObject::connect(box, &QDialog::finished, box, [reply](int) { reply(JsonValue(nullptr)); });
    show(box);
  });

  table.add("dialog|confirm", [parent](const JsonValue& args, Reply reply) {
    auto arguments = read_arguments<ConfirmArguments>(args, "dialog|confirm");
    if (!arguments) return reply(std::unexpected(arguments.error()));
    const std::string ok = arguments->ok_label.value_or("");
    const std::string cancel = arguments->cancel_label.value_or("");
    auto* box = message_box(parent, arguments->title.value_or(""), arguments->message, QMessageBox::Question);
    auto* yes = box->addButton(ok.empty() ? QStringLiteral("OK") : qt(ok), QMessageBox::AcceptRole);
    box->addButton(cancel.empty() ? QStringLiteral("Cancel") : qt(cancel), QMessageBox::RejectRole);
    // Pressing Enter right away confirms.
    box->setDefaultButton(yes);
    // A box closed by its own button reports that button; Esc or the
    // window's close button report the dialog's result.
    QObject::connect(box, &QDialog::finished, box, [box, yes, reply](int result) {
      // With custom buttons the result is a value of QMessageBox's own, not Accepted, so the
      // clicked button decides first: yes gives true, cancel gives false.
      const bool accepted = box->clickedButton() ? box->clickedButton() == yes : result == QDialog::Accepted;
      reply(JsonValue(accepted));
    });
    show(box);
  });
}

}  // namespace app::shell::desktop::dialog
