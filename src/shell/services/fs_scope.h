#pragma once
// Where the page may reach the file system: a few root folders, each with
// everything below it, some of them read-only. A page path is checked only in
// its resolved form (symbolic links followed, "." and repeated separators
// dropped), so no link or spelling leads out of the roots.
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace app::shell::services {

namespace fs = std::filesystem;

struct ScopeRoot {
  fs::path dir;
  bool writable = false;
};

enum class Access {
  read,     // the file or folder the path names, links followed
  write,    // the same, to be created or changed
  entry,    // the directory entry itself (remove, rename): links followed up to its folder, not the entry
  replace,  // a file written whole: also a file the user chose in a save dialog, once
};

class SaveGrants;

class FsScope {
 public:
  explicit FsScope(std::vector<ScopeRoot> roots, std::shared_ptr<SaveGrants> grants = nullptr)
      : roots_(std::move(roots)), grants_(std::move(grants)) {}

  // The resolved path the operation must act on, or the refusal's text. A path
  // must be absolute and may not hold a ".." part. Writes (and entry changes)
  // need a writable root and are refused anywhere below a read-only one, even
  // where that lies inside a writable root. A replace outside the writable
  // roots uses up the save grant of that very file, when there is one.
  std::expected<fs::path, std::string> resolve(std::string_view path, Access access) const;

  const std::vector<ScopeRoot>& roots() const { return roots_; }

 private:
  std::vector<ScopeRoot> roots_;
  std::shared_ptr<SaveGrants> grants_;
};

// The path with every symbolic link of its existing part replaced by its
// target, "." and ".." applied; parts that do not exist yet are kept as they
// are. Like realpath(3), but for paths whose end is still to be created.
std::expected<fs::path, std::string> resolve_links(const fs::path& absolute);

// Whether path is root or lies below it (whole parts compared).
bool is_within(const fs::path& path, const fs::path& root);

}  // namespace app::shell::services
