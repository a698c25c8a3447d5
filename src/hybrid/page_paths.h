#pragma once
// Where a path the page hands to a native method may lead: the same places
// the page's own file commands reach. The shell owns those rules and
// implements this; the methods act only on the path it hands back.
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace app::hybrid {

class PagePaths {
 public:
  virtual ~PagePaths() = default;
  // The file to read, its links resolved, or the refusal's text.
  virtual std::expected<std::filesystem::path, std::string> readable(std::string_view path) const = 0;
  // The file to create or replace, its links resolved, or the refusal's text.
  virtual std::expected<std::filesystem::path, std::string> writable(std::string_view path) const = 0;
};

// Refuses every path: the rules of a table that was given none.
std::shared_ptr<const PagePaths> no_page_paths();

}  // namespace app::hybrid
