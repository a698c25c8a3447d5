#include "shell/page_channel.h"

#include <optional>

#include <QJsonDocument>
#include <QJsonObject>
#include <QWebEnginePage>

#include "shell/origin.h"
#include "utils/logging.h"

namespace app::shell {
namespace {

QString reply_ok() { return QStringLiteral("{\"ok\":null}"); }

QString reply_error(const std::string& text) {
  QJsonObject reply{{QStringLiteral("error"), QString::fromStdString(text)}};
  return QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact));
}

}  // namespace

PageChannel::PageChannel(QWebEnginePage* page, CommandBridge& bridge, QObject* parent)
    : QObject(parent), page_(page), bridge_(bridge) {}

QString PageChannel::invoke(const QString& command, const QString& args) {
  // The channel reaches only the main frame of this page (subframes of other
  // origins get no transport); the page must also still be on our origin.
  if (!page_ || !is_own_origin(page_->url())) {
    utils::logging::logger("app::shell::page_channel")->warn("command from a foreign page refused");
    return reply_error("command refused: the page is not the application's own");
  }
  const auto name = command.toStdString();
  std::optional<std::string> wrapper;
  const auto document = QJsonDocument::fromJson(args.toUtf8());
  if (document.isObject()) {
    const auto value = document.object().value(QStringLiteral("wrapper"));
    if (value.isString()) wrapper = value.toString().toStdString();
  }
  const auto result = run_bridge_command(name, wrapper, bridge_);
  return result ? reply_ok() : reply_error(result.error());
}

}  // namespace app::shell
