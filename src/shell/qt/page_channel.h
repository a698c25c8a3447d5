#pragma once
// The native end of the page API: every invoke of the page arrives here on the
// main thread through the web channel, and is answered to the page that made
// it. The channel numbers its messages afresh in every page, so an answer that
// reached a later page would settle one of that page's own calls: an answer
// whose page has been replaced is never sent.
#include <memory>
#include <string>
#include <vector>

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QPointer>
#include <QString>

#include "shell/common/bridge_commands.h"
#include "shell/common/call_gate.h"
#include "shell/common/command_table.h"
#include "shell/common/page_generation.h"

class QWebEnginePage;

namespace app::shell {

class PageChannel : public QObject {
  Q_OBJECT
 public:
  // bridge_gate: the bridge's commands wait behind it until the setup step
  // has brought the native side up (none: they never wait).
  // pages: which page is in the window.
  PageChannel(QWebEnginePage* page, CommandBridge& bridge, std::shared_ptr<const CommandTable> commands,
              std::shared_ptr<CallGate> bridge_gate, std::shared_ptr<const PageGeneration> pages, QObject* parent);

  // Runs a command with its arguments (JSON object text); answers the JSON
  // text {"ok": result} or {"error": text}. The bridge's commands answer at
  // once, or when the gate opens; a service command answers when its work is
  // done (the channel hands the page the future's result).
  Q_INVOKABLE QFuture<QString> invoke(const QString& command, const QString& args);

 private:
  using Answer = std::shared_ptr<QPromise<QString>>;
  // A later answer for the page numbered `page`, from any thread.
  static void answer_later(QPointer<PageChannel> channel, Answer answer, PageGeneration::Number page,
                           std::string text);
  // Main thread: sends the answer if its page is still in the window.
  void answer_now(const Answer& answer, PageGeneration::Number page, const std::string& text);

  QPointer<QWebEnginePage> page_;
  CommandBridge& bridge_;
  std::shared_ptr<const CommandTable> commands_;
  std::shared_ptr<CallGate> bridge_gate_;
  std::shared_ptr<const PageGeneration> pages_;
  // Answers whose page was replaced before they were ready. Finished or
  // dropped, each would still send its (empty) answer to the page now in the
  // window, so they are kept unfinished; each is a few hundred bytes.
  std::vector<Answer> unsent_;
};

}  // namespace app::shell
