/*
 * Lets the page load local files through a URL scheme of its own. Once the scheme is registered, a
 * request passes three gates: its method, the scope check in asset_file, and opening the file. A
 * request that fails one ends in a job failure; otherwise the open file itself becomes the reply.
 */
#include "shell/qt/asset_protocol_handler.h"

#include <QFile>
#include <QMimeDatabase>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include "runtime/logger.h"
#include "shell/services/asset_protocol.h"

namespace app::shell {
namespace {

spdlog::logger& log() { return runtime::logger_of<"app::shell::asset_protocol_handler">(); }

}  // namespace

void register_asset_protocol_scheme() {
  QWebEngineUrlScheme scheme(QByteArray(services::asset_scheme.data(), static_cast<qsizetype>(services::asset_scheme.size())));
  // Host syntax gives these addresses a host part, which requestStarted reads and passes to
  // asset_file.
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  // Secure, so the page (itself on a secure origin) may show its files without mixed-content rules.
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
  QWebEngineUrlScheme::registerScheme(scheme);
}

AssetProtocolHandler::AssetProtocolHandler(services::FsScope scope, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), scope_(std::move(scope)) {}

void AssetProtocolHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  const auto method = job->requestMethod();
  if (method != "GET" && method != "HEAD") {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  const QUrl url = job->requestUrl();
  // The path is decoded before the check, so "a%20b.png" is looked up as "a b.png".
  const auto file = services::asset_file(scope_, url.host().toStdString(), url.path(QUrl::FullyDecoded).toStdString());
  if (!file) {
    log().warn("asset refused: {}", file.error());
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  // The job is the file's parent: the engine reads from it after this function has returned, and
  // it is freed with the job.
  auto* content = new QFile(QString::fromStdString(file->string()), job);
  if (!content->open(QIODevice::ReadOnly)) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  const auto type = QMimeDatabase().mimeTypeForFile(content->fileName());
  job->reply(type.name().toUtf8(), content);
}

}  // namespace app::shell
