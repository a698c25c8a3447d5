/*
 * Lets code that knows only the hybrid::PagePaths interface ask the shared FsScope for paths,
 * passing its resolved path or refusal on unchanged.
 */
#include "shell/services/page_paths.h"

namespace app::shell::services {
namespace {

class ScopedPagePaths final : public hybrid::PagePaths {
 public:
  explicit ScopedPagePaths(std::shared_ptr<const FsScope> scope) : scope_(std::move(scope)) {}

  std::expected<fs::path, std::string> readable(std::string_view path) const override {
    return scope_->resolve(path, Access::read);
  }
  // Asks for replace, not write, so a call may use up a save grant: call once per file written.
  std::expected<fs::path, std::string> writable(std::string_view path) const override {
    return scope_->resolve(path, Access::replace);
  }

 private:
  std::shared_ptr<const FsScope> scope_;
};

}  // namespace

std::shared_ptr<const hybrid::PagePaths> scoped_page_paths(std::shared_ptr<const FsScope> scope) {
  return std::make_shared<const ScopedPagePaths>(std::move(scope));
}

}  // namespace app::shell::services
