/*
 * Runs downloads, log archiving and log uploads as coroutine tasks around blocking jobs. The
 * handlers decode the parameter first and fail at once if it is wrong, so a task is created only
 * for a well-formed request. Each task owns its arguments, awaits its job and turns the result
 * into a value or an error text.
 */
#include "hybrid/transfer_methods.h"

#include "core/download/download.h"
#include "core/log/archive.h"
#include "hybrid/param.h"
#include "records/params.h"
#include "runtime/pools.h"

namespace app::hybrid {
namespace {

// Blocking jobs are named and capture by reference (see "Coroutines under GCC 12" in src/README.md).

NativeTask run_download(records::DownloadParams params, ProgressCallback progress) {
  // The references lead to the coroutine's by-value parameters, which live in its frame across the
  // co_await. Were those parameters references themselves, they could dangle once the handler has
  // returned.
  auto job = [&params, &progress] { return core::download::download_file(params, progress); };
  auto downloaded = co_await runtime::run_blocking(std::move(job));
  if (!downloaded) co_return std::unexpected(std::move(downloaded.error()));
  co_return std::nullopt;
}

NativeTask run_zip(std::string destination, std::shared_ptr<const PagePaths> paths) {
  // Only where the page's own files may go, and never through a link.
  auto job = [&destination, &paths]() -> std::expected<void, std::string> {
    // The path is checked inside the job, so a refusal arrives as the task's error, not as an
    // immediate one. The archive is written to the resolved path handed back here, not to the
    // page's text.
    auto target = paths->writable(destination);
    if (!target) return std::unexpected(std::move(target.error()));
    return core::log::zip_logs(*target);
  };
  auto zipped = co_await runtime::run_blocking(std::move(job));
  if (!zipped) co_return std::unexpected(std::move(zipped.error()));
  co_return std::nullopt;
}

NativeTask run_upload(records::UploadParams params, ProgressCallback progress) {
  auto job = [&params, &progress] { return core::log::upload_logs(params, progress); };
  auto hash = co_await runtime::run_blocking(std::move(job));
  if (!hash) co_return std::unexpected(std::move(hash.error()));
  // Unlike the other two tasks, this one answers with a value on success.
  co_return HybridValue::string(std::move(*hash));
}

}  // namespace

HandlerResult download(NativeValue param, ProgressCallback progress) {
  auto params = record_param<records::DownloadParams>(std::move(param));
  if (!params) return std::unexpected(std::move(params.error()));
  return HandlerReply::task(run_download(std::move(*params), std::move(progress)));
}

HandlerResult cancel_download(NativeValue param) {
  auto path = text_param(std::move(param));
  if (!path) return std::unexpected(std::move(path.error()));
  // The reply is the same empty one whether or not a download to this path was running.
  core::download::cancel_downloads_to(*path);
  return HandlerReply::immediate();
}

HandlerResult zip_logs(NativeValue param, std::shared_ptr<const PagePaths> paths) {
  auto path = text_param(std::move(param));
  if (!path) return std::unexpected(std::move(path.error()));
  return HandlerReply::task(run_zip(std::move(*path), std::move(paths)));
}

HandlerResult upload_logs(NativeValue param, ProgressCallback progress) {
  auto params = record_param<records::UploadParams>(std::move(param));
  if (!params) return std::unexpected(std::move(params.error()));
  return HandlerReply::task(run_upload(std::move(*params), std::move(progress)));
}

}  // namespace app::hybrid
