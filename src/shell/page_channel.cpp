/*
 * Routes each command from the page to a handler in the command table or to the bridge, and turns
 * the result into the JSON text the page reads. A handler that replies before invoke returns has
 * its result returned directly; otherwise invoke returns a pending id, and the later reply is
 * posted to the main thread and run as a script in the page. The Answer shared by invoke and the
 * reply callback settles which way applies, under its mutex.
 */
#include "shell/page_channel.h"

#include <mutex>
#include <optional>

#include <QJsonDocument>
#include <QJsonObject>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include "records/json.h"
#include "runtime/main_thread.h"
#include "runtime/task_guard.h"
#include "shell/common/script_text.h"
#include "shell/origin.h"
#include "utils/logging.h"

namespace app::shell {
namespace {

auto log() { return utils::logging::logger("app::shell::page_channel"); }

QString reply_ok() { return QStringLiteral("{\"ok\":null}"); }

QString reply_error(const std::string& text) {
  QJsonObject reply{{QStringLiteral("error"), QString::fromStdString(text)}};
  return QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact));
}

std::string reply_text(const CommandResult& result) {
  records::JsonValue reply(records::JsonValue::Object{});
  if (result)
    reply.set("ok", *result);
  else
    reply.set("error", result.error());
  return records::to_json(reply);
}

// One command's answer: given while the invoke still runs it is returned
// directly; given later it is posted to the page under the pending id.
struct Answer {
  std::mutex mutex;
  bool returned = false;
  std::optional<CommandResult> early;
};

}  // namespace

PageChannel::PageChannel(QWebEnginePage* page, CommandBridge& bridge, std::shared_ptr<const CommandTable> commands,
                         QObject* parent)
    : QObject(parent), page_(page), bridge_(bridge), commands_(std::move(commands)) {}

QString PageChannel::invoke(const QString& command, const QString& args) {
  // The channel reaches only the main frame of this page (subframes of other
  // origins get no transport); the page must also still be on our origin.
  if (!page_ || !is_own_origin(page_->url())) {
    log()->warn("command from a foreign page refused");
    return reply_error("command refused: the page is not the application's own");
  }
  const auto name = command.toStdString();
  // Bridge names are tested first, so a table entry of the same name cannot shadow them. A name
  // found in neither place also falls through to run_bridge_command below, whose result decides
  // the answer.
  if (!is_bridge_command(name) && commands_) {
    if (const auto* handler = commands_->find(name)) {
      // Text that does not parse, or parses to something other than an object, becomes an empty
      // object, so the handler can rely on receiving one.
      auto parsed = records::from_json<records::JsonValue>(args.toStdString());
      const records::JsonValue arguments =
          parsed && parsed->as_object() ? std::move(*parsed) : records::JsonValue(records::JsonValue::Object{});
      const auto id = next_pending_++;
      auto answer = std::make_shared<Answer>();
      Reply reply([answer, id, page = page_](CommandResult result) {
        {
          std::lock_guard lock(answer->mutex);
          if (!answer->returned) {
            answer->early = std::move(result);
            return;
          }
        }
        // The && makes the script do nothing when the page has not defined the function. The id
        // goes in as a number and the reply as a string literal holding JSON text.
        auto script = QString::fromStdString("window.__MORVANE_REPLY__&&window.__MORVANE_REPLY__(" +
                                             std::to_string(id) + "," + script_string_literal(reply_text(result)) +
                                             ");");
        auto posted = runtime::post_to_main([page, script = std::move(script)] {
          // The page may have been destroyed or have navigated away since the command ran: the
          // QPointer then reads null, or the origin test fails, and the answer is dropped.
          if (!page || !is_own_origin(page->url())) return;
          page->runJavaScript(script, QWebEngineScript::MainWorld);
        });
        if (!posted) log()->error("{}", posted.error());
      });
      try {
        (*handler)(arguments, reply);
      } catch (...) {
        // A failing handler fails its command, never the page's channel.
        log()->error("command {} failed: {}", name, runtime::current_exception_text());
        reply(std::unexpected("command " + name + " failed"));
      }
      // Setting returned and reading early under one lock leaves no gap: a reply from another
      // thread either is seen here or finds returned set and posts itself.
      std::lock_guard lock(answer->mutex);
      answer->returned = true;
      if (answer->early) return QString::fromStdString(reply_text(*answer->early));
      return QString::fromStdString("{\"pending\":" + std::to_string(id) + "}");
    }
  }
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
