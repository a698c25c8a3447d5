#pragma once
// The native end of the page API: every invoke of the page arrives here on the
// main thread through the web channel.
#include <memory>

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>

#include "shell/common/bridge_commands.h"
#include "shell/common/call_gate.h"
#include "shell/common/command_table.h"

class QWebEnginePage;

namespace app::shell {

class PageChannel : public QObject {
  Q_OBJECT
 public:
  // bridge_gate: the bridge's commands wait behind it until the setup step
  // has brought the native side up (none: they never wait).
  PageChannel(QWebEnginePage* page, CommandBridge& bridge, std::shared_ptr<const CommandTable> commands,
              std::shared_ptr<CallGate> bridge_gate, QObject* parent);

  // Runs a command with its arguments (JSON object text); answers the JSON
  // text {"ok": result} or {"error": text}. The bridge's commands answer at
  // once, or when the gate opens; a service command answers when its work is
  // done (the channel hands the page the future's result).
  Q_INVOKABLE QFuture<QString> invoke(const QString& command, const QString& args);

 private:
  QPointer<QWebEnginePage> page_;
  CommandBridge& bridge_;
  std::shared_ptr<const CommandTable> commands_;
  std::shared_ptr<CallGate> bridge_gate_;
};

}  // namespace app::shell
