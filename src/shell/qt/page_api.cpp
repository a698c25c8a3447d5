/*
 * Joins Qt's web channel client and the page API source into one function that calls itself, so
 * that their top-level declarations stay local to it instead of becoming globals of the page.
 */
#include "shell/qt/page_api.h"

#include <QFile>

#include "shell/page_api_script.h"

namespace app::shell {
namespace {
QString resource_text(const QString& name) {
  QFile file(name);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}
}  // namespace

QWebEngineScript page_api_script() {
  QWebEngineScript script;
  script.setName(QStringLiteral("morvane-page-api"));
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(QWebEngineScript::MainWorld);
  script.setRunsOnSubFrames(false);
  // The line break before the closing brace keeps it out of a line comment that might end the API
  // source.
  script.setSourceCode(QStringLiteral("(function () {\n") + resource_text(QStringLiteral(":/qtwebchannel/qwebchannel.js")) +
                       QStringLiteral("\n") + QString::fromUtf8(page_api_source) +
                       QStringLiteral("\n})();"));
  return script;
}

}  // namespace app::shell
