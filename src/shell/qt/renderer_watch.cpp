/*
 * Reacts when the page's renderer process ends. Each end that is not a normal one first advances
 * the page number, then goes to a restart counter, whose verdict decides between loading the page
 * again, telling the user, and only writing to the log. The handler is tied to the page, so it
 * goes when the page does.
 */
#include "shell/qt/renderer_watch.h"

#include <memory>
#include <string>

#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "runtime/logger.h"
#include "shell/common/renderer_restarts.h"
#include "shell/qt/origin.h"
#include "utils/app.h"
#include "utils/locale.h"

namespace app::shell {
namespace {

spdlog::logger& log() { return runtime::logger_of<"app::shell::renderer_watch">(); }

// Gives the words that complete "the page's renderer process ...", for example "crashed (exit
// status 11)".
std::string how_it_ended(QWebEnginePage::RenderProcessTerminationStatus status, int exit_code) {
  std::string how;
  switch (status) {
    case QWebEnginePage::NormalTerminationStatus: how = "ended"; break;
    case QWebEnginePage::AbnormalTerminationStatus: how = "ended abnormally"; break;
    case QWebEnginePage::CrashedTerminationStatus: how = "crashed"; break;
    case QWebEnginePage::KilledTerminationStatus: how = "was killed"; break;
  }
  return how + " (exit status " + std::to_string(exit_code) + ")";
}

QString qt(const std::string& text) { return QString::fromStdString(text); }

// Not modal: the tray and the proxy go on working while it is open.
void tell_user_renderer_gave_up(QWebEnginePage* page) {
  // Null when the page's parent is not a widget; the box then opens without an owner window.
  auto* view = qobject_cast<QWidget*>(page->parent());
  const auto app = std::string(utils::app::product_name);
  auto* box = new QMessageBox(
      QMessageBox::Critical, qt(app),
      qt(utils::locale::translate("renderer_gave_up",
                                  {{"app", app}, {"count", std::to_string(RendererRestarts::ends_to_give_up)}})),
      QMessageBox::Ok, view ? view->window() : nullptr);
  // Nothing keeps the pointer once show has returned, so closing the box must delete it.
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->show();
}

}  // namespace

void watch_renderer(QWebEnginePage* page, std::shared_ptr<PageGeneration> pages) {
  // Held by the handler below, so one count runs across all reloads of this page; a counter made
  // inside the handler would start afresh at each end.
  auto restarts = std::make_shared<RendererRestarts>();
  QObject::connect(
      page, &QWebEnginePage::renderProcessTerminated, page,
      [page, restarts, pages](QWebEnginePage::RenderProcessTerminationStatus status, int exit_code) {
        // A renderer that ends normally was let go by the engine (the client ending): nothing to mend.
        if (status == QWebEnginePage::NormalTerminationStatus) return;
        const auto how = how_it_ended(status, exit_code);
        // Comes before the verdict, so the old page counts as gone even when no reload follows:
        // answers and events meant for its number are no longer delivered.
        pages->advance(PageEnd::renderer_ended);
        switch (restarts->on_end(RendererRestarts::Clock::now())) {
          case RendererRestarts::Action::reload:
            log().error("the page's renderer process {}; loading the page again", how);
            // Not from inside the engine's own notification.
            QTimer::singleShot(0, page, [page = QPointer<QWebEnginePage>(page)] {
              if (page) page->load(page_url());
            });
            break;
          case RendererRestarts::Action::give_up:
            log().error("the page's renderer process {}; it ended {} times within {} s, so the page is not loaded again",
                         how, RendererRestarts::ends_to_give_up, RendererRestarts::window.count());
            tell_user_renderer_gave_up(page);
            break;
          // The user has been told by now: a further end brings neither a reload nor a second box.
          case RendererRestarts::Action::given_up:
            log().error("the page's renderer process {}", how);
            break;
        }
      });
}

}  // namespace app::shell
