#pragma once
// The files the user chose in a save dialog. A choice makes exactly that file
// writable for the page, once, although it lies outside the page's folders:
// the next whole-file write to it uses the grant up. A new page (a reload)
// starts with none.
#include <expected>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace app::shell::services {

class SaveGrants {
 public:
  // The dialog's answer, an absolute path; kept in its resolved form (links
  // followed), so that no other spelling and no later link reaches another file.
  std::expected<void, std::string> grant(const std::filesystem::path& chosen);

  // Whether the resolved path was granted; a grant found is used up.
  bool take(const std::filesystem::path& resolved);

  // The page that asked is gone: its choices go with it.
  void clear();

 private:
  std::timed_mutex mutex_;
  std::vector<std::filesystem::path> granted_;
};

}  // namespace app::shell::services
