#pragma once
// The diagnostics archive the page saves where the user chooses, or sends to
// the object storage.
#include <expected>
#include <filesystem>
#include <string>

#include "core/log/progress.h"
#include "records/params.h"
#include "utils/zip/zip.h"

namespace app::core::log {

namespace fs = std::filesystem;

inline constexpr std::size_t archived_log_files = 10;

// Archives the newest log files of log_dir (newest first) at destination.
std::expected<void, std::string> zip_logs(const fs::path& destination, const fs::path& log_dir,
                                          const utils::zip::ZipOptions& options);

// zip_logs with the application's log folder and archive options.
std::expected<void, std::string> zip_logs(const fs::path& destination);

// "%Y%m%d%H%M-<0..9999>-0.zip" of the local time now.
std::string upload_archive_name();

// Builds the archive in temp_dir, posts it to the storage and answers the
// reply's hash. The archive is removed afterwards whatever happened.
// Blocking: run it on the blocking pool.
std::expected<std::string, std::string> upload_logs(const records::UploadParams& target, const ProgressSink& progress,
                                                    const fs::path& temp_dir, const fs::path& log_dir,
                                                    const utils::zip::ZipOptions& options);

// The work of the page's upload call: the application's folders, progress to the bridge.
std::expected<std::string, std::string> upload_logs(const records::UploadParams& target,
                                                    hybrid::ProgressCallback progress);

}  // namespace app::core::log
