/*
 * Writes a file's new content under a temporary name and puts it in place with a rename. A factory
 * (create or create_at) opens the temporary, write appends to it, and commit flushes, closes and
 * renames; an object destroyed before that deletes its temporary. done_ records whether that
 * deletion is still owed, and it moves along with the object. The name pattern used by create is
 * the one is_temporary_of recognises, which lets remove_stale_temporaries clear leftovers at
 * start-up, so the two must change together.
 */
#include "platform/atomic_file.h"

#include <fcntl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <utility>

#include "platform/os_error.h"
#include "runtime/logger.h"

namespace app::platform {
namespace {

spdlog::logger& log() { return runtime::logger_of<"app::platform::atomic_file">(); }

// "<target name>.XXXXXX.tmp": the X become six random letters and digits.
constexpr std::string_view random_part = "XXXXXX";
constexpr std::string_view temporary_suffix = ".tmp";

bool random_letters(std::string_view text) {
  return text.size() == random_part.size() &&
         std::ranges::all_of(text, [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// Bytes beyond this start going to the disk while the writing goes on.
constexpr std::uint64_t writeback_window = 8 * 1024 * 1024;

}  // namespace

AtomicFile::AtomicFile(fs::path temporary, fs::path target, Descriptor file)
    : temporary_(std::move(temporary)), target_(std::move(target)), file_(std::move(file)) {}

// The source is marked done, or its destructor would delete the temporary that now belongs to the
// new object.
AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : temporary_(std::move(other.temporary_)),
      target_(std::move(other.target_)),
      file_(std::move(other.file_)),
      written_(other.written_),
      written_back_(other.written_back_),
      done_(std::exchange(other.done_, true)) {}

AtomicFile::~AtomicFile() {
  if (done_) return;
  (void)file_.close();
  // A destructor has no way to return the failure, so it goes to the log.
  std::error_code error;
  fs::remove(temporary_, error);
  if (error) log().error("{}: {}", temporary_.native(), error.message());
}

std::expected<AtomicFile, std::string> AtomicFile::create(const fs::path& target, fs::perms mode) {
  // mkostemps replaces the X in this very string, so the real name can be read from it only after
  // the call; the suffix length (4 for ".tmp") tells it where the X end.
  std::string temporary = target.native() + "." + std::string(random_part) + std::string(temporary_suffix);
  // The file is created 0600 and exclusively.
  Descriptor file(::mkostemps(temporary.data(), static_cast<int>(temporary_suffix.size()), O_CLOEXEC));
  if (!file.valid()) return std::unexpected(last_error_text());
  // From here the object owns the temporary: when setting the mode fails, the early return
  // destroys it and the file goes too.
  AtomicFile created(fs::path(temporary), target, std::move(file));
  if (mode != private_file) {
    if (auto set = set_mode(created.file_, mode); !set) return std::unexpected(set.error());
  }
  return created;
}

std::expected<AtomicFile, std::string> AtomicFile::create_at(const fs::path& temporary, const fs::path& target,
                                                             fs::perms mode, Creation creation) {
  auto file = open_for_writing(temporary, creation, mode);
  if (!file) return std::unexpected(file.error());
  AtomicFile created(temporary, target, std::move(*file));
  // A temporary that an older run left may have had wider rights.
  if (creation == Creation::truncate) {
    if (auto set = set_mode(created.file_, mode); !set) return std::unexpected(set.error());
  }
  return created;
}

std::expected<void, std::string> AtomicFile::write(std::string_view bytes) {
  if (auto written = write_all(file_, bytes); !written) return written;
  written_ += bytes.size();
  // Counts what was written since the last start of writeback. With writes of 3 MiB the third
  // brings the difference to 9 MiB, past the window of 8, so bytes 0 to 9 MiB are started and the
  // count begins again from there. This spreads the disk work and leaves less for the sync in
  // flush.
  if (written_ - written_back_ >= writeback_window) {
    start_writeback(file_, written_back_, written_ - written_back_);
    written_back_ = written_;
  }
  return {};
}

std::expected<void, std::string> AtomicFile::flush() {
  // A closed descriptor means an earlier flush has finished, so commit may follow a flush by the
  // caller without syncing again.
  if (!file_.valid()) return {};
  if (auto synced = sync_to_disk(file_); !synced) return synced;
  return file_.close();
}

std::expected<void, std::string> AtomicFile::commit() {
  // The bytes must be on the disk before the rename; otherwise a crash could leave the target's
  // name on incomplete content.
  if (auto flushed = flush(); !flushed) return flushed;
  std::error_code error;
  fs::rename(temporary_, target_, error);
  if (error) return std::unexpected(error_text(error.value()));
  // Set only after the rename succeeded: after a failed one the destructor still removes the
  // temporary, and the old target stays untouched.
  done_ = true;
  return {};
}

std::expected<void, std::string> replace_file(const fs::path& target, std::string_view text, fs::perms mode) {
  auto file = AtomicFile::create(target, mode);
  if (!file) return std::unexpected(file.error());
  if (auto written = file->write(text); !written) return written;
  return file->commit();
}

bool is_temporary_of(std::string_view name, std::string_view target_name) {
  // For the target "a.json", the name "a.json.Ab12Cd.tmp" is cut to "Ab12Cd.tmp" and then to
  // "Ab12Cd", which passes. "a.json.bak.tmp" fails because "bak" is not six characters long.
  if (!name.starts_with(target_name) || !name.substr(target_name.size()).starts_with('.')) return false;
  name.remove_prefix(target_name.size() + 1);
  if (name.ends_with(temporary_suffix)) return random_letters(name.substr(0, name.size() - temporary_suffix.size()));
  // Earlier versions named them "<target name>.XXXXXX". Six lower-case letters
  // are far more likely a name someone chose ("backup") and stay.
  const auto digit_or_capital = [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return std::isdigit(byte) != 0 || std::isupper(byte) != 0;
  };
  return random_letters(name) && std::ranges::any_of(name, digit_or_capital);
}

std::size_t remove_stale_temporaries(const fs::path& target) {
  std::size_t removed = 0;
  std::error_code error;
  const auto name = target.filename().native();
  // A folder that cannot be opened or read further ends the loop without an exception, and the
  // count so far is returned.
  for (fs::directory_iterator it(target.parent_path(), error), end; !error && it != end; it.increment(error)) {
    const auto& path = it->path();
    std::error_code failed;
    // The type is checked as well as the name, so a folder that happens to match is left alone.
    if (!is_temporary_of(path.filename().native(), name) || !it->is_regular_file(failed)) continue;
    if (fs::remove(path, failed)) ++removed;
  }
  return removed;
}

}  // namespace app::platform
