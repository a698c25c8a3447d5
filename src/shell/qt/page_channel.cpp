#include "shell/qt/page_channel.h"

#include <optional>

#include <QPromise>
#include <QWebEnginePage>

#include "records/json.h"
#include "runtime/logger.h"
#include "runtime/start_marks.h"
#include "shell/qt/origin.h"

namespace app::shell {
namespace {

spdlog::logger& log() { return runtime::logger_of<"app::shell::page_channel">(); }

std::string reply_text(const CommandResult& result) {
  records::json::Writer writer;
  writer.put('{');
  if (result) {
    writer.key("ok");
    writer.value(*result);
  } else {
    writer.key("error");
    writer.string(result.error());
  }
  writer.put('}');
  return std::move(writer.text());
}

QFuture<QString> answered(const CommandResult& result) {
  return QtFuture::makeReadyFuture(QString::fromStdString(reply_text(result)));
}

CommandResult bridge_result(const std::expected<void, std::string>& result) {
  return result ? CommandResult(JsonValue()) : CommandResult(std::unexpected(result.error()));
}

// A future the page waits on, settled later from any thread.
struct LaterReply {
  std::shared_ptr<QPromise<QString>> promise = std::make_shared<QPromise<QString>>();
  QFuture<QString> future = promise->future();
  LaterReply() { promise->start(); }
  void settle(const CommandResult& result) const {
    promise->addResult(QString::fromStdString(reply_text(result)));
    promise->finish();
  }
};

}  // namespace

PageChannel::PageChannel(QWebEnginePage* page, CommandBridge& bridge, std::shared_ptr<const CommandTable> commands,
                         std::shared_ptr<CallGate> bridge_gate, QObject* parent)
    : QObject(parent), page_(page), bridge_(bridge), commands_(std::move(commands)), bridge_gate_(std::move(bridge_gate)) {}

QFuture<QString> PageChannel::invoke(const QString& command, const QString& args) {
  // The channel reaches only the main frame of this page (subframes of other
  // origins get no transport); the page must also still be on our origin.
  if (!page_ || !is_own_origin(page_->url())) {
    log().warn("command from a foreign page refused");
    return answered(std::unexpected(std::string("command refused: the page is not the application's own")));
  }
  const auto name = command.toStdString();
  runtime::mark_start("command", name);
  auto arguments = records::from_json<JsonValue>(args.toStdString());
  if (!arguments || arguments->as_object() == nullptr) arguments = JsonValue(JsonValue::Object{});

  if (is_bridge_command(name) || !commands_) {
    if (!bridge_gate_ || bridge_gate_->is_open()) return answered(bridge_result(run_bridge_command(name, *arguments, bridge_)));
    // The native side is still being set up: the call runs, in its turn, once it is.
    LaterReply later;
    bridge_gate_->run([self = QPointer<PageChannel>(this), name, args = *arguments, later] {
      if (!self) return later.settle(std::unexpected(std::string("the page's channel is gone")));
      later.settle(bridge_result(run_bridge_command(name, args, self->bridge_)));
    });
    return later.future;
  }

  // Finished from whichever thread the service answers on; the channel's
  // continuation delivers the text on the main thread.
  LaterReply later;
  commands_->run(name, *arguments, Reply([later, name](CommandResult result) {
    runtime::mark_start("command answered", name);
    later.settle(result);
  }));
  return later.future;
}

}  // namespace app::shell
