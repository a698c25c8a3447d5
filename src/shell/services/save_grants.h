#pragma once
// The files the user chose in a save dialog. A choice makes exactly that file
// writable, once, for the page that opened the dialog, although it lies
// outside the page's folders: that page's next whole-file write to it uses the
// grant up. A grant belongs to its page: a dialog answered after its page was
// replaced grants nothing, and a new page finds none of an earlier one's.
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "shell/common/page_generation.h"

namespace app::shell::services {

class SaveGrants {
 public:
  explicit SaveGrants(std::shared_ptr<const PageGeneration> pages) : pages_(std::move(pages)) {}

  // The answer of a dialog that `page` opened, an absolute path; kept in its
  // resolved form (links followed), so that no other spelling and no later
  // link reaches another file. Refused when `page` is no longer in the window.
  std::expected<void, std::string> grant(const std::filesystem::path& chosen, PageGeneration::Number page);

  // Whether the page in the window holds a grant of the resolved path; a
  // grant found is used up.
  bool take(const std::filesystem::path& resolved);

 private:
  struct Grant {
    std::filesystem::path file;
    PageGeneration::Number page;
  };
  std::shared_ptr<const PageGeneration> pages_;
  std::timed_mutex mutex_;
  std::vector<Grant> granted_;
};

}  // namespace app::shell::services
