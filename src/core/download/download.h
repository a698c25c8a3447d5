#pragma once
// Downloading a file for the page: the body streams into a temporary file
// beside the target while its SHA-256 is computed, and only a complete,
// verified file is renamed over the target.
#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/log/progress.h"
#include "records/params.h"

namespace app::core::download {

namespace fs = std::filesystem;

struct DownloadOptions {
  // The target must lie inside one of these folders.
  std::vector<fs::path> allowed_roots;
  // A server that sends nothing for this long fails the download.
  std::chrono::seconds stall_timeout{30};
};

// The application's data, cache, download and install folders, and the stall limit.
DownloadOptions default_options();

// Downloads `url` to `path`; when `sha256` has a value the file must have that
// digest (hexadecimal, either case). Reports progress per received chunk.
// Blocking: run it on the blocking pool.
std::expected<void, std::string> download_file(const records::DownloadParams& params,
                                               const log::ProgressSink& progress, const DownloadOptions& options);

// The failure of a download that was cancelled.
inline constexpr std::string_view cancelled_text = "The download was cancelled";

// Ends every running download to this target (as the page named it): its
// transfer stops and its temporary file is removed; each fails with
// cancelled_text. Returns how many there were. Any thread.
std::size_t cancel_downloads_to(const std::string& path);

// Whether name is a download's temporary file: "stem-millis-random-counter.tmp".
bool is_download_temporary(std::string_view name);

// Removes, anywhere below folder, the temporaries of downloads that were cut
// off when the process was killed. Only for start-up, before any download
// begins. Returns how many went.
std::size_t remove_stale_temporaries(const fs::path& folder);

// The work of the page's download call: the application's folders, progress to the bridge.
std::expected<void, std::string> download_file(const records::DownloadParams& params,
                                               hybrid::ProgressCallback progress);

}  // namespace app::core::download
