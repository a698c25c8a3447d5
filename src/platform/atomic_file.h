#pragma once
// Replacing a file whole: the new bytes go to a temporary file beside the
// target, which is flushed to disk and renamed over the target, so a crash
// leaves either the old file or the new one, never a torn one. A temporary
// that is not committed is removed, unless the caller keeps it.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/descriptor.h"

namespace app::platform {

class AtomicFile {
 public:
  // A new temporary "<target name>.XXXXXX.tmp" (six random letters or digits) beside target.
  static std::expected<AtomicFile, std::string> create(const fs::path& target, fs::perms mode);
  // A temporary at a name the caller chose; creation says whether one already
  // there is emptied (and given mode) or refused.
  static std::expected<AtomicFile, std::string> create_at(const fs::path& temporary, const fs::path& target,
                                                          fs::perms mode, Creation creation);

  AtomicFile(AtomicFile&& other) noexcept;
  AtomicFile& operator=(AtomicFile&&) = delete;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile();

  const fs::path& temporary() const { return temporary_; }
  const fs::path& target() const { return target_; }

  std::expected<void, std::string> write(std::string_view bytes);

  // Puts every byte on the disk and closes the temporary, which can then be
  // read (checked) before the commit.
  std::expected<void, std::string> flush();

  // Flushes when that was not done, then renames the temporary over the target.
  std::expected<void, std::string> commit();

  // From now on a temporary that is not committed stays where it is, for
  // whoever wants to look at what was not put in place.
  void keep_on_failure() { done_ = true; }

 private:
  AtomicFile(fs::path temporary, fs::path target, Descriptor file);

  fs::path temporary_;
  fs::path target_;
  Descriptor file_;
  std::uint64_t written_ = 0;
  std::uint64_t written_back_ = 0;
  bool done_ = false;  // committed or kept: the destructor removes nothing
};

// Writes text as the whole new content of target, with mode.
std::expected<void, std::string> replace_file(const fs::path& target, std::string_view text,
                                              fs::perms mode = private_file);

// Whether name is the temporary of AtomicFile::create for a target called target_name.
bool is_temporary_of(std::string_view name, std::string_view target_name);

// Removes the temporaries that writers of target left when the process was
// killed mid-write. Only for start-up, before anything writes target. Returns how many went.
std::size_t remove_stale_temporaries(const fs::path& target);

}  // namespace app::platform
