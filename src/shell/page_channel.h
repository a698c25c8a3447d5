#pragma once
// The native end of the page API: every invoke of the page arrives here on the
// main thread through the web channel.
#include <QObject>
#include <QPointer>
#include <QString>

#include "shell/common/page_commands.h"

class QWebEnginePage;

namespace app::shell {

class PageChannel : public QObject {
  Q_OBJECT
 public:
  PageChannel(QWebEnginePage* page, CommandBridge& bridge, QObject* parent);

  // Runs a command with its arguments (JSON object text); answers the JSON
  // text {"ok": result} or {"error": text}.
  Q_INVOKABLE QString invoke(const QString& command, const QString& args);

 private:
  QPointer<QWebEnginePage> page_;
  CommandBridge& bridge_;
};

}  // namespace app::shell
