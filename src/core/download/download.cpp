#include "core/download/download.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <map>
#include <memory>
#include <mutex>

#include "platform/atomic_file.h"
#include "runtime/process_wide.h"
#include "utils/crypto.h"
#include "utils/http_client.h"
#include "utils/path.h"

namespace app::core::download {
namespace {

namespace http = utils::http_client;

std::atomic<std::uint64_t> download_counter{0};

// The downloads under way, by target, each with the flag that cancels it.
class RunningDownloads {
 public:
  using Flag = std::shared_ptr<std::atomic<bool>>;

  Flag add(const fs::path& target) {
    auto flag = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard lock(mutex_);
    running_.emplace(target.lexically_normal(), flag);
    return flag;
  }

  void remove(const fs::path& target, const Flag& flag) {
    std::lock_guard lock(mutex_);
    auto [begin, end] = running_.equal_range(target.lexically_normal());
    for (auto it = begin; it != end; ++it) {
      if (it->second == flag) {
        running_.erase(it);
        return;
      }
    }
  }

  std::size_t cancel(const fs::path& target) {
    std::lock_guard lock(mutex_);
    auto [begin, end] = running_.equal_range(target.lexically_normal());
    std::size_t count = 0;
    for (auto it = begin; it != end; ++it, ++count) it->second->store(true);
    return count;
  }

 private:
  std::mutex mutex_;  // held only to look a target up
  std::multimap<fs::path, Flag> running_;
};

constinit runtime::ProcessWide<RunningDownloads> running_list{"the list of running downloads",
                                                              runtime::make_default<RunningDownloads>};

RunningDownloads& running_downloads() { return running_list.get(); }

// A download's entry in the running list, for as long as it runs.
class RunningEntry {
 public:
  explicit RunningEntry(fs::path target) : target_(std::move(target)), flag_(running_downloads().add(target_)) {}
  ~RunningEntry() { running_downloads().remove(target_, flag_); }
  RunningEntry(const RunningEntry&) = delete;
  RunningEntry& operator=(const RunningEntry&) = delete;
  bool cancelled() const { return flag_->load(); }

 private:
  fs::path target_;
  RunningDownloads::Flag flag_;
};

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

// Where a download goes, settled before anything is fetched.
struct Plan {
  fs::path target;
  fs::path temporary;  // beside the target: "stem-millis-random-counter.tmp"
};

std::expected<Plan, std::string> plan_target(const std::string& path, const DownloadOptions& options) {
  const fs::path target(path);
  if (!usable_file_name(target.filename())) return std::unexpected("Can not get file name from '" + path + "'");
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
  Plan plan{target, parent / temp_name};

  // The page only ever downloads into the application's own folders.
  if (!inside_any(target, options.allowed_roots))
    return std::unexpected("Download target is outside the application's folders: '" + path + "'");

  std::error_code exists_error;
  if (fs::symlink_status(plan.temporary, exists_error).type() != fs::file_type::not_found)
    return std::unexpected("Tmp file already exist: '" + plan.temporary.native() + "'");
  return plan;
}

// The reply as it streams in: once its head is good the temporary file is
// created, and every chunk goes into it and through the hash.
class Receiver {
 public:
  Receiver(const Plan& plan, const log::ProgressSink& progress) : plan_(plan), progress_(progress) {}

  http::Sink sink() {
    return {[this](const http::Head& head) { return on_head(head); },
            [this](std::string_view chunk) { return on_data(chunk); }};
  }

  // The file the body went into; empty when no good head arrived.
  std::optional<platform::AtomicFile>& file() { return file_; }
  utils::crypto::Sha256& hasher() { return hasher_; }

 private:
  std::expected<void, std::string> on_head(const http::Head& head) {
    if (head.status < 200 || head.status > 299)
      return std::unexpected("Request Failed with status: '" + std::to_string(head.status) + "'");
    total_ = head.content_length;
    if (progress_) progress_(log::progress_json(0, total_));
    const fs::path parent = plan_.target.parent_path();
    if (!utils::path::create_private_dirs(parent) && !fs::is_directory(parent))
      return std::unexpected("Failed to create parent dir '" + plan_.temporary.native() + "'");
    // Exclusive: a file that appeared at this name since the plan is never written into.
    auto created = platform::AtomicFile::create_at(plan_.temporary, plan_.target, platform::shared_file,
                                                   platform::Creation::exclusive);
    if (!created) return std::unexpected("Failed to create tmp file '" + plan_.temporary.native() + "'");
    file_.emplace(std::move(*created));
    return {};
  }

  std::expected<void, std::string> on_data(std::string_view chunk) {
    if (!file_->write(chunk)) return std::unexpected(std::string("Error while writing to file"));
    hasher_.update(chunk);
    loaded_ += chunk.size();
    if (total_) loaded_ = std::min(loaded_, *total_);
    if (progress_) progress_(log::progress_json(loaded_, total_));
    return {};
  }

  const Plan& plan_;
  const log::ProgressSink& progress_;
  std::optional<platform::AtomicFile> file_;
  utils::crypto::Sha256 hasher_;
  std::optional<std::uint64_t> total_;
  std::uint64_t loaded_ = 0;
};

// The failure text of a transfer that did not complete.
std::string transfer_failure(const http::Error& error, const std::string& url) {
  switch (error.stage) {
    case http::Error::Stage::request: return "Failed to GET from '" + url + "'";
    case http::Error::Stage::cancelled: return std::string(cancelled_text);
    case http::Error::Stage::body: return "Error while downloading file";
    case http::Error::Stage::aborted: break;
  }
  return error.text;
}

// Only a complete file with the wanted digest takes the target's place.
std::expected<void, std::string> verify_and_commit(Receiver& received, const Plan& plan,
                                                   const std::optional<std::string>& sha256) {
  auto& file = *received.file();
  if (!file.flush()) return std::unexpected(std::string("Error while writing to file"));
  if (sha256 && utils::crypto::to_hex(received.hasher().finish()) != lower(*sha256))
    return std::unexpected(std::string("verify_file_failed"));
  if (!file.commit())
    return std::unexpected("Error while rename tmp file '" + plan.temporary.native() + "' to '" +
                           plan.target.native() + "'");
  return {};
}

}  // namespace

std::size_t cancel_downloads_to(const std::string& path) { return running_downloads().cancel(fs::path(path)); }

bool is_download_temporary(std::string_view name) {
  if (!name.ends_with(".tmp")) return false;
  name.remove_suffix(4);
  // Three numbers, each after a dash, behind a stem of at least one character.
  for (int number = 0; number < 3; ++number) {
    const auto dash = name.rfind('-');
    if (dash == std::string_view::npos || dash + 1 == name.size()) return false;
    if (!std::ranges::all_of(name.substr(dash + 1), [](char c) { return c >= '0' && c <= '9'; })) return false;
    name = name.substr(0, dash);
  }
  return !name.empty();
}

std::size_t remove_stale_temporaries(const fs::path& folder) {
  std::size_t removed = 0;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::error_code failed;
    if (!is_download_temporary(it->path().filename().native()) || !it->is_regular_file(failed)) continue;
    if (fs::remove(it->path(), failed)) ++removed;
  }
  return removed;
}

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
  auto plan = plan_target(params.path, options);
  if (!plan) return std::unexpected(plan.error());

  const RunningEntry entry(plan->target);
  http::Request request;
  request.url = params.url;
  request.follow_redirects = true;
  request.stall_timeout = options.stall_timeout;
  request.cancelled = [&entry] { return entry.cancelled(); };
  // An unfinished temporary file removes itself with the receiver.
  Receiver received(*plan, progress);
  if (auto head = http::stream(request, received.sink()); !head)
    return std::unexpected(transfer_failure(head.error(), params.url));
  return verify_and_commit(received, *plan, params.sha256);
}

}  // namespace app::core::download
