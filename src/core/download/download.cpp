#include "core/download/download.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "runtime/logger.h"
#include "utils/crypto.h"
#include "utils/http_client.h"
#include "utils/path.h"

namespace app::core::download {
namespace {

namespace http = utils::http_client;

auto log() { return runtime::logger("app::core::download"); }

std::atomic<std::uint64_t> download_counter{0};

constexpr std::uint64_t writeback_window = 8 * 1024 * 1024;

// A file descriptor closed when it goes out of scope.
class FileHandle {
 public:
  FileHandle() = default;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() { close(); }
  void reset(int fd) {
    close();
    fd_ = fd;
  }
  int get() const { return fd_; }
  bool close() {
    if (fd_ < 0) return true;
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    return closed;
  }

 private:
  int fd_ = -1;
};

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (written == 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

void remove_best_effort(const fs::path& path) {
  std::error_code error;
  fs::remove(path, error);
  if (error) log()->error("{}", error.message());
}

// "name" of "name.ext"; ".hidden" is its own stem; "." and ".." are no names.
bool usable_file_name(const fs::path& name) { return !name.empty() && name != "." && name != ".."; }

// Whether target (made absolute, links resolved as far as it exists) lies below one of the roots.
bool inside_any(const fs::path& target, const std::vector<fs::path>& roots) {
  std::error_code error;
  const fs::path resolved = fs::weakly_canonical(fs::absolute(target, error), error);
  if (error) return false;
  for (const auto& root : roots) {
    if (root.empty()) continue;
    const fs::path base = fs::weakly_canonical(root, error);
    if (error) continue;
    auto [base_end, target_end] = std::mismatch(base.begin(), base.end(), resolved.begin(), resolved.end());
    // Skip the empty last element of a root written with a trailing separator.
    if (base_end != base.end() && base_end->empty() && std::next(base_end) == base.end()) base_end = base.end();
    if (base_end == base.end() && target_end != resolved.end()) return true;
  }
  return false;
}

std::string lower(std::string text) {
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

DownloadOptions default_options() {
  const auto& paths = utils::path::Path::global();
  DownloadOptions options;
  options.allowed_roots = {paths.data_dir, paths.cache_dir, paths.download_dir, paths.install_dir};
  return options;
}

std::expected<void, std::string> download_file(const records::DownloadParams& params,
                                               hybrid::ProgressCallback progress) {
  return download_file(params, log::to_bridge(std::move(progress)), default_options());
}

std::expected<void, std::string> download_file(const records::DownloadParams& params,
                                               const log::ProgressSink& progress, const DownloadOptions& options) {
  const std::string& url = params.url;
  const std::string& path = params.path;
  const std::optional<std::string>& sha256 = params.sha256;
  const fs::path target(path);
  const fs::path file_name = target.filename();
  if (!usable_file_name(file_name)) return std::unexpected("Can not get file name from '" + path + "'");
  const fs::path stem = target.stem();
  if (stem.empty()) return std::unexpected("Can not get file stem from '" + path + "'");

  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
  const std::uint64_t random = utils::crypto::uniform_below(utils::crypto::thread_rng(), 10000);
  const std::uint64_t counter = download_counter.fetch_add(1) + 1;
  const std::string temp_name = stem.native() + "-" + std::to_string(millis.count()) + "-" + std::to_string(random) +
                                "-" + std::to_string(counter) + ".tmp";

  const fs::path parent = target.parent_path();
  if (parent.empty()) return std::unexpected("Can not parent from '" + path + "'");
  const fs::path temp_path = parent / temp_name;
  const std::string temp_text = temp_path.native();

  // The page only ever downloads into the application's own folders.
  if (!inside_any(target, options.allowed_roots))
    return std::unexpected("Download target is outside the application's folders: '" + path + "'");

  std::error_code exists_error;
  if (fs::symlink_status(temp_path, exists_error).type() != fs::file_type::not_found)
    return std::unexpected("Tmp file already exist: '" + temp_text + "'");

  FileHandle file;
  std::optional<std::uint64_t> total;
  std::uint64_t loaded = 0;
  std::uint64_t written = 0;
  std::uint64_t flushed = 0;
  utils::crypto::Sha256 hasher;
  bool write_failed = false;

  http::Sink sink;
  sink.on_head = [&](const http::Head& head) -> std::expected<void, std::string> {
    if (head.status < 200 || head.status > 299)
      return std::unexpected("Request Failed with status: '" + std::to_string(head.status) + "'");
    total = head.content_length;
    if (progress) progress(log::progress_json(0, total));
    if (!utils::path::create_private_dirs(parent) && !fs::is_directory(parent))
      return std::unexpected("Failed to create parent dir '" + temp_text + "'");
    // Exclusive: a file that appeared at this name since the check is never written into.
    const int fd = ::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return std::unexpected("Failed to create tmp file '" + temp_text + "'");
    file.reset(fd);
    return {};
  };
  sink.on_data = [&](std::string_view chunk) -> std::expected<void, std::string> {
    if (!write_all(file.get(), chunk)) {
      write_failed = true;
      return std::unexpected("Error while writing to file");
    }
    hasher.update(chunk);
    written += chunk.size();
    // Start writing back what has piled up, so the flush before the rename has little left to do.
    if (written - flushed >= writeback_window) {
      ::sync_file_range(file.get(), static_cast<off_t>(flushed), static_cast<off_t>(written - flushed),
                        SYNC_FILE_RANGE_WRITE);
      flushed = written;
    }
    loaded += chunk.size();
    if (total) loaded = std::min(loaded, *total);
    if (progress) progress(log::progress_json(loaded, total));
    return {};
  };

  http::Request request;
  request.url = url;
  request.follow_redirects = true;
  request.stall_timeout = options.stall_timeout;
  auto head = http::stream(request, sink);
  if (!head) {
    const bool created = file.get() >= 0;
    file.close();
    switch (head.error().stage) {
      case http::Error::Stage::request:
      case http::Error::Stage::cancelled:  // only the concurrent driver cancels
        if (created) remove_best_effort(temp_path);
        return std::unexpected("Failed to GET from '" + url + "'");
      case http::Error::Stage::body:
        if (created) remove_best_effort(temp_path);
        return std::unexpected(std::string("Error while downloading file"));
      case http::Error::Stage::aborted:
        // A partial file is of no use to anyone: it goes on a write failure too.
        if (write_failed) remove_best_effort(temp_path);
        return std::unexpected(head.error().text);
    }
  }

  // Everything written must be on disk before the file can take the target's place.
  if (::fsync(file.get()) != 0 || !file.close()) {
    file.close();
    remove_best_effort(temp_path);
    return std::unexpected(std::string("Error while writing to file"));
  }

  if (sha256) {
    const auto digest = hasher.finish();
    if (utils::crypto::to_hex(digest) != lower(*sha256)) {
      remove_best_effort(temp_path);
      return std::unexpected(std::string("verify_file_failed"));
    }
  }

  std::error_code rename_error;
  fs::rename(temp_path, target, rename_error);
  if (rename_error) {
    remove_best_effort(temp_path);
    return std::unexpected("Error while rename tmp file '" + temp_text + "' to '" + path + "'");
  }
  return {};
}

}  // namespace app::core::download
