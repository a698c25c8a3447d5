#include "shell/qt/page_channel.h"

#include <optional>

#include <QCoreApplication>
#include <QThread>
#include <QWebEnginePage>

#include "records/json.h"
#include "runtime/logger.h"
#include "runtime/main_thread.h"
#include "shell/common/page_answer.h"
#include "shell/qt/origin.h"

namespace app::shell {
namespace {

spdlog::logger& log() { return runtime::logger_of<"app::shell::page_channel">(); }

QFuture<QString> answered(const std::string& text) { return QtFuture::makeReadyFuture(QString::fromStdString(text)); }

std::string bridge_answer(const std::expected<void, std::string>& result) {
  return result ? ok_answer(JsonValue()) : error_answer(result.error());
}

}  // namespace

PageChannel::PageChannel(QWebEnginePage* page, CommandBridge& bridge, std::shared_ptr<const CommandTable> commands,
                         std::shared_ptr<CallGate> bridge_gate, std::shared_ptr<const PageGeneration> pages,
                         QObject* parent)
    : QObject(parent), page_(page), bridge_(bridge), commands_(std::move(commands)),
      bridge_gate_(std::move(bridge_gate)), pages_(std::move(pages)) {}

QFuture<QString> PageChannel::invoke(const QString& command, const QString& args) {
  // The channel reaches only the main frame of this page (subframes of other
  // origins get no transport); the page must also still be on our origin.
  if (!page_ || !is_own_origin(page_->url())) {
    log().warn("command from a foreign page refused");
    return answered(error_answer("command refused: the page is not the application's own"));
  }
  const auto name = command.toStdString();
  auto arguments = records::from_json<JsonValue>(args.toStdString());
  if (!arguments || arguments->as_object() == nullptr) arguments = JsonValue(JsonValue::Object{});
  // Commands arrive on the main thread, where the page is replaced: the page asking is the one in the window.
  const auto asked_by = pages_ ? pages_->current() : PageGeneration::Number{0};

  const bool bridge_command = is_bridge_command(name) || !commands_;
  if (bridge_command && (!bridge_gate_ || bridge_gate_->is_open()))
    return answered(bridge_answer(run_bridge_command(name, *arguments, bridge_)));

  auto answer = std::make_shared<QPromise<QString>>();
  answer->start();
  auto future = answer->future();
  if (bridge_command) {
    // The native side is still being set up: the call runs, in its turn, once
    // it is; a call of a page that is gone by then does not run.
    bridge_gate_->run([self = QPointer<PageChannel>(this), pages = pages_, name, args = *arguments, answer, asked_by] {
      PageChannel* channel = self.data();
      if (channel == nullptr) return;
      const bool asker_gone = pages && !pages->is_current(asked_by);
      channel->answer_now(answer, asked_by,
                          asker_gone ? error_answer("the page that asked is gone")
                                     : bridge_answer(run_bridge_command(name, args, channel->bridge_)));
    });
    return future;
  }

  // Answered from whichever thread the service answers on, which writes the
  // answer's text too; the text is sent from the main thread.
  commands_->run(name, *arguments, Reply::as_text([self = QPointer<PageChannel>(this), answer, asked_by](std::string text) {
    answer_later(self, answer, asked_by, std::move(text));
  }));
  return future;
}

void PageChannel::answer_later(QPointer<PageChannel> channel, Answer answer, PageGeneration::Number page,
                               std::string text) {
  const auto* application = QCoreApplication::instance();
  if (application && QThread::currentThread() == application->thread()) {
    if (channel) channel->answer_now(answer, page, text);
    return;
  }
  auto posted = runtime::post_to_main([channel, answer = std::move(answer), page, text = std::move(text)] {
    if (channel) channel->answer_now(answer, page, text);
  });
  if (!posted) log().error("an answer to the page was lost: {}", posted.error());
}

void PageChannel::answer_now(const Answer& answer, PageGeneration::Number page, const std::string& text) {
  if (pages_ && !pages_->is_current(page)) {
    log().info("an answer for page {} is not sent: page {} is in the window", page, pages_->current());
    unsent_.push_back(answer);
    return;
  }
  answer->addResult(QString::fromStdString(text));
  answer->finish();
}

}  // namespace app::shell
