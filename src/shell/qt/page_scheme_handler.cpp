/*
 * Answers the engine's requests for the page's files. A request passes the origin check, the
 * method check, the lookup in the pack and the decompression in that order, and the first step
 * that fails ends the job with an error. Scheme registration and the origin check use the same
 * constant, so they agree on the scheme.
 */
#include "shell/qt/page_scheme_handler.h"

#include <QBuffer>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include "runtime/logger.h"
#include "runtime/start_marks.h"
#include "shell/qt/origin.h"

namespace app::shell {
namespace {

spdlog::logger& log() { return runtime::logger_of<"app::shell::page_scheme_handler">(); }

}  // namespace

void register_page_scheme() {
  QWebEngineUrlScheme scheme(page_scheme.toUtf8());
  // Host syntax allows a host but no port or user part, which fits is_own_origin: it accepts a URL
  // only while port() is -1.
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  // Secure: the page gets a secure context. CORS-enabled: module scripts load from it.
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
  QWebEngineUrlScheme::registerScheme(scheme);
}

AssetSchemeHandler::AssetSchemeHandler(const assets::AssetPack& pack, std::shared_ptr<const StartValues> start_values,
                                       QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), pack_(pack), start_values_(std::move(start_values)) {}

void AssetSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  const QUrl url = job->requestUrl();
  if (!is_own_origin(url)) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  const auto method = job->requestMethod();
  if (method != "GET" && method != "HEAD") {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  // Escapes are decoded before the lookup: a request for "/a%20b" asks the pack for "/a b".
  const QByteArray path = url.path(QUrl::FullyDecoded).toUtf8();
  runtime::mark_start("asset asked", std::string_view(path.constData(), static_cast<std::size_t>(path.size())));
  const auto* entry = pack_.resolve(std::string_view(path.constData(), static_cast<std::size_t>(path.size())));
  if (!entry) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  auto content = assets::decompress(*entry);
  if (!content) {
    log().error("{}", content.error());
    job->fail(QWebEngineUrlRequestJob::RequestFailed);
    return;
  }
  // Tests the path of the entry found, not the path asked for, so another path that resolves to
  // this entry gets the start values too.
  const bool document = entry->path == "/index.html";
  if (document && start_values_) *content = with_start_values(*content, start_values_->json());
  // The engine reads the buffer after this method has returned, so the buffer holds its own copy
  // of the bytes and belongs to the job, which deletes it.
  auto* buffer = new QBuffer(job);
  buffer->setData(QByteArray(content->data(), static_cast<qsizetype>(content->size())));
  const auto type = assets::content_type_for(entry->path);
  job->reply(QByteArray(type.data(), static_cast<qsizetype>(type.size())), buffer);
  if (document) runtime::mark_start("document served");
}

}  // namespace app::shell
