/*
 * Supplies the rule set used when none was given: reading and writing are both refused, with an
 * error text that ends in the path asked for. It holds no state and touches no file.
 */
#include "hybrid/page_paths.h"

namespace app::hybrid {
namespace {

class NoPagePaths final : public PagePaths {
 public:
  std::expected<std::filesystem::path, std::string> readable(std::string_view path) const override {
    return refuse(path);
  }
  std::expected<std::filesystem::path, std::string> writable(std::string_view path) const override {
    return refuse(path);
  }

 private:
  static std::unexpected<std::string> refuse(std::string_view path) {
    return std::unexpected("no file may be named by the page here: " + std::string(path));
  }
};

}  // namespace

std::shared_ptr<const PagePaths> no_page_paths() { return std::make_shared<const NoPagePaths>(); }

}  // namespace app::hybrid
