#include "shell/qt/page_channel.h"

#include <optional>

#include <QPromise>
#include <QWebEnginePage>

#include "records/json.h"
#include "runtime/logger.h"
#include "shell/qt/origin.h"

namespace app::shell {
namespace {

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

}  // namespace

PageChannel::PageChannel(QWebEnginePage* page, CommandBridge& bridge, std::shared_ptr<const CommandTable> commands,
                         QObject* parent)
    : QObject(parent), page_(page), bridge_(bridge), commands_(std::move(commands)) {}

QFuture<QString> PageChannel::invoke(const QString& command, const QString& args) {
  // The channel reaches only the main frame of this page (subframes of other
  // origins get no transport); the page must also still be on our origin.
  if (!page_ || !is_own_origin(page_->url())) {
    runtime::logger("app::shell::page_channel")->warn("command from a foreign page refused");
    return answered(std::unexpected(std::string("command refused: the page is not the application's own")));
  }
  const auto name = command.toStdString();
  auto arguments = records::from_json<JsonValue>(args.toStdString());
  if (!arguments || arguments->as_object() == nullptr) arguments = JsonValue(JsonValue::Object{});

  if (is_bridge_command(name) || !commands_) {
    const auto result = run_bridge_command(name, *arguments, bridge_);
    return answered(result ? CommandResult(JsonValue()) : CommandResult(std::unexpected(result.error())));
  }

  // Finished from whichever thread the service answers on; the channel's
  // continuation delivers the text on the main thread.
  auto promise = std::make_shared<QPromise<QString>>();
  auto future = promise->future();
  promise->start();
  commands_->run(name, *arguments, Reply([promise](CommandResult result) {
                   promise->addResult(QString::fromStdString(reply_text(result)));
                   promise->finish();
                 }));
  return future;
}

}  // namespace app::shell
