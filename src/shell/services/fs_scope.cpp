/*
 * Turns a path sent by the page into the one path an operation may act on, or into the text of a
 * refusal. FsScope::resolve first rejects malformed text, then has resolve_links follow the links
 * on disk, and last compares the result with the roots through is_within. The roots go through
 * resolve_links as well, so both sides of that comparison are in the same form.
 */
#include "shell/services/fs_scope.h"

#include <deque>
#include <system_error>
#include <vector>

#include "shell/services/save_grants.h"

namespace app::shell::services {
namespace {

// The kernel's own limit on links followed while resolving one path.
constexpr int max_links = 40;

std::string refusal(std::string_view what, std::string_view path) {
  return "Not allowed to " + std::string(what) + " " + std::string(path);
}

}  // namespace

std::expected<fs::path, std::string> resolve_links(const fs::path& absolute) {
  std::deque<fs::path> todo;
  for (const auto& part : absolute.relative_path()) todo.push_back(part);
  fs::path out = "/";
  int links = 0;
  while (!todo.empty()) {
    const fs::path part = std::move(todo.front());
    todo.pop_front();
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      out = out.parent_path();
      continue;
    }
    const fs::path next = out / part;
    std::error_code error;
    const auto status = fs::symlink_status(next, error);
    // A missing part is no error here, since the end of the path may still have to be created.
    if (error && error != std::errc::no_such_file_or_directory && error != std::errc::not_a_directory)
      return std::unexpected(error.message() + ": " + next.string());
    if (!fs::is_symlink(status)) {
      out = next;
      continue;
    }
    if (++links > max_links) return std::unexpected("Too many levels of symbolic links: " + absolute.string());
    const fs::path target = fs::read_symlink(next, error);
    if (error) return std::unexpected(error.message() + ": " + next.string());
    // A relative target continues from out, which is still the folder holding the link.
    if (target.is_absolute()) out = "/";
    std::vector<fs::path> parts;
    for (const auto& piece : target.relative_path()) parts.push_back(piece);
    todo.insert(todo.begin(), parts.begin(), parts.end());
  }
  return out;
}

// Equal paths count as within. Comparing parts keeps /database out of the root /data, which a
// plain text prefix would let in.
bool is_within(const fs::path& path, const fs::path& root) {
  auto at = path.begin();
  for (const auto& part : root) {
    if (part.empty()) continue;  // a trailing separator
    if (at == path.end() || *at != part) return false;
    ++at;
  }
  return true;
}

std::expected<fs::path, std::string> FsScope::resolve(std::string_view text, Access access) const {
  if (text.empty()) return std::unexpected(std::string("the path is empty"));
  if (text.find('\0') != std::string_view::npos) return std::unexpected(std::string("the path holds a NUL byte"));
  const fs::path given(text);
  if (!given.is_absolute()) return std::unexpected("the path is not absolute: " + std::string(text));
  // Checked before lexically_normal, which would drop "link/.." as mere text, although the system
  // would go to the parent of the link's target.
  for (const auto& part : given) {
    if (part == "..") return std::unexpected("the path may not contain \"..\": " + std::string(text));
  }

  fs::path resolved;
  const fs::path plain = given.lexically_normal();
  if (access == Access::entry) {
    // The entry itself is not followed: removing or renaming a link acts on the link.
    const fs::path name = (plain.has_filename() ? plain : plain.parent_path()).filename();
    // Only "/" itself has no name left here; "/a/b/" yields b in the folder /a.
    if (name.empty()) return std::unexpected(refusal("change", text));
    auto folder = resolve_links(plain.has_filename() ? plain.parent_path() : plain.parent_path().parent_path());
    if (!folder) return std::unexpected(folder.error());
    resolved = *folder / name;
  } else {
    auto full = resolve_links(plain);
    if (!full) return std::unexpected(full.error());
    resolved = std::move(*full);
  }

  // All roots are looked at, so their order does not matter: with /home writable and /home/keys
  // read-only, /home/keys/x sets all three flags and can be read but not written.
  bool inside_readable = false;
  bool inside_writable = false;
  bool inside_read_only = false;
  for (const auto& root : roots_) {
    auto dir = resolve_links(root.dir.lexically_normal());
    if (!dir || !is_within(resolved, *dir)) continue;
    inside_readable = true;
    (root.writable ? inside_writable : inside_read_only) = true;
  }
  if (access == Access::read) {
    if (!inside_readable) return std::unexpected(refusal("read", text));
    return resolved;
  }
  // Comes before the grants, so a save grant neither opens a read-only root nor is used up by the
  // refusal.
  if (inside_read_only) return std::unexpected(refusal(access == Access::entry ? "change" : "write", text));
  if (inside_writable) return resolved;
  // take is reached only for a replace outside the writable roots, so other calls leave the grant
  // in place.
  if (access == Access::replace && grants_ && grants_->take(resolved)) return resolved;
  return std::unexpected(refusal(access == Access::entry ? "change" : "write", text));
}

}  // namespace app::shell::services
