#pragma once
// The native end of the page API: every invoke of the page arrives here on the
// main thread through the web channel.
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>

#include "shell/common/page_service.h"
#include "shell/common/page_commands.h"

class QWebEnginePage;

namespace app::shell {

class PageChannel : public QObject {
  Q_OBJECT
 public:
  PageChannel(QWebEnginePage* page, CommandBridge& bridge, std::shared_ptr<const CommandTable> commands,
              QObject* parent);

  // Runs a command with its arguments (JSON object text); answers the JSON
  // text {"ok": result} or {"error": text}, or {"pending": id} when the
  // command answers later (the page then gets the answer by its id).
  Q_INVOKABLE QString invoke(const QString& command, const QString& args);

 private:
  QPointer<QWebEnginePage> page_;
  CommandBridge& bridge_;
  std::shared_ptr<const CommandTable> commands_;
  std::atomic<std::uint64_t> next_pending_ = 1;
};

}  // namespace app::shell
