/*
 * Packs the newest log files into a zip and, for an upload, posts that zip to the object storage.
 * The long overloads take folders and options as parameters, and the short ones fill them in from
 * the global paths. An upload runs in a fixed order: reserve the archive file, zip into it, send
 * it, remove it. A step that fails ends the run, and its error text is what the caller gets.
 */
#include "core/log/archive.h"

#include <algorithm>
#include <ctime>
#include <memory>
#include <ranges>

#include "platform/descriptor.h"
#include "runtime/logger.h"
#include "utils/crypto.h"
#include "utils/log_files.h"
#include "utils/oss/oss.h"
#include "utils/path.h"

namespace app::core::log {
namespace {

spdlog::logger& logger() { return runtime::logger_of<"app::core::log">(); }

}  // namespace

std::expected<void, std::string> zip_logs(const fs::path& destination, const fs::path& log_dir,
                                          const utils::zip::ZipOptions& options) {
  auto entries = utils::log_files::list_log_files(log_dir);
  if (!entries) return std::unexpected(entries.error());
  if (entries->empty()) return std::unexpected(std::string("Log file not found."));
  // Newest first; of equal times the one listed later comes first.
  std::ranges::stable_sort(*entries, [](const auto& a, const auto& b) { return a.earlier_than(b); });
  // Sorting oldest first and then reversing gives the tie order: A and B of equal time plus an
  // older C sort to C, A, B and become B, A, C.
  std::ranges::reverse(*entries);
  std::vector<fs::path> files;
  // A shorter list is taken whole: 3 files give 3, while 14 give the 10 newest.
  for (const auto& entry : *entries | std::views::take(archived_log_files)) files.push_back(entry.path);
  return utils::zip::create_zip(files, destination, options);
}

std::expected<void, std::string> zip_logs(const fs::path& destination) {
  return zip_logs(destination, utils::path::Path::global().log_dir, utils::zip::default_zip_options());
}

std::string upload_archive_name() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  // The stamp and its terminator fit easily into 32 bytes, and strftime returns the length without
  // the terminator.
  const std::size_t length = std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M", &local);
  const std::uint64_t random = utils::crypto::uniform_below(utils::crypto::thread_rng(), 10000);
  return std::string(stamp, length) + "-" + std::to_string(random) + "-0.zip";
}

std::expected<std::string, std::string> upload_logs(const records::UploadParams& target, const ProgressSink& progress,
                                                    const fs::path& temp_dir, const fs::path& log_dir,
                                                    const utils::zip::ZipOptions& options) {
  // Two uploads within the same minute differ only by the random number. If that is equal too, the
  // exclusive creation below fails and the upload ends with an error.
  const fs::path archive = temp_dir / upload_archive_name();
  // Created exclusively, so nothing that was already there is written into or
  // removed; from here on the archive is removed on every outcome.
  if (auto created = platform::open_for_writing(archive, platform::Creation::exclusive, platform::private_file);
      !created)
    return std::unexpected(created.error());
  auto remove_archive = [&archive] {
    std::error_code removed;
    fs::remove(archive, removed);
    if (removed) logger().error("{}", removed.message());
  };
  if (auto zipped = zip_logs(archive, log_dir, options); !zipped) {
    remove_archive();
    return std::unexpected(zipped.error());
  }

  // A lambda, so that each early return inside it still comes back to the one removal below.
  auto send = [&]() -> std::expected<std::string, std::string> {
    auto file = platform::open_for_reading(archive);
    if (!file) return std::unexpected(std::move(file.error()));
    std::error_code error;
    // Taken after zipping has finished, because it serves both as the total of the first report
    // and as the size given to the body stream.
    const std::uint64_t size = fs::file_size(archive, error);
    if (error) return std::unexpected(error.message());
    if (progress) progress(progress_json(0, size));
    utils::oss::UploadProgress chunk_progress;
    if (progress) {
      chunk_progress = [progress](std::uint64_t done, std::uint64_t total) { progress(progress_json(done, total)); };
    }
    return utils::oss::post_object({.url = target.url,
                                    .key = target.key,
                                    .token = target.token,
                                    .file_name = archive.filename().string(),
                                    .body = utils::oss::upload_body_stream(
                                        std::make_shared<const platform::Descriptor>(std::move(*file)),
                                        chunk_progress, size)});
  };
  auto result = send();
  // Only now, as the post has returned and the file is no longer needed. A failed removal is
  // logged and does not change the result.
  remove_archive();
  return result;
}

std::expected<std::string, std::string> upload_logs(const records::UploadParams& target,
                                                    hybrid::ProgressCallback progress) {
  const auto& paths = utils::path::Path::global();
  return upload_logs(target, to_bridge(std::move(progress)), paths.temp_dir, paths.log_dir,
                     utils::zip::default_zip_options());
}

}  // namespace app::core::log
