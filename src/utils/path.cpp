/*
 * Works out where the application keeps its data, cache and resources, creates the folders it
 * writes to and stores the result for the whole process. init_paths asks a PathResolver for three
 * base folders through resolve_paths, which derives every other path from them, and then installs
 * the finished Path once. Path::global reads that stored value, so init_paths has to come first.
 * The remaining functions are independent helpers for turning paths into text and extending file
 * names.
 */
#include "utils/path.h"

#include <cstdlib>
#include <memory>

#include "platform/directory.h"
#include "platform/executable.h"
#include "platform/user.h"
#include "runtime/process_wide.h"
#include "text/quoted.h"
#include "text/utf8.h"
#include "utils/app.h"

namespace app::utils::path {
namespace {

std::expected<fs::path, std::string> home_dir() {
  // An empty or relative HOME is passed over just like a missing one, and the user database is
  // asked next.
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return fs::path(home);
  if (auto recorded = platform::home_from_user_database()) return *recorded;
  return std::unexpected(std::string("the home folder is unknown: HOME is not set and the user has no home entry"));
}

// A base directory variable counts only when it holds an absolute path; a
// relative one is ignored as if unset.
std::expected<fs::path, std::string> xdg_base(const char* variable, const char* fallback_below_home) {
  // With XDG_DATA_HOME=/x the answer is /x and the home folder is never looked up, so an unknown
  // home fails only when the variable is unusable.
  if (const char* value = std::getenv(variable); value != nullptr && value[0] == '/') return fs::path(value);
  auto home = home_dir();
  if (!home) return std::unexpected(home.error());
  return *home / fallback_below_home;
}

// Set once by init_paths.
constinit runtime::ProcessWide<const Path> stored_path{"the application paths"};

}  // namespace

std::expected<fs::path, std::string> XdgPathResolver::app_data_base() const {
  auto base = xdg_base("XDG_DATA_HOME", ".local/share");
  if (!base) return base;
  return *base / app::bundle_identifier;
}

std::expected<fs::path, std::string> XdgPathResolver::app_cache_base() const {
  auto base = xdg_base("XDG_CACHE_HOME", ".cache");
  if (!base) return base;
  return *base / app::bundle_identifier;
}

std::expected<fs::path, std::string> XdgPathResolver::resource_dir() const {
  const auto executable = platform::own_executable();
  if (!executable) return std::unexpected(executable.error());
  return executable->parent_path();
}

std::expected<void, std::string> create_private_dirs(const fs::path& dir) {
  fs::path partial;
  // Walks from the root down, so a parent is made before its child: for /a/b the calls are /a,
  // then /a/b. The root itself and the empty part that a trailing slash yields are skipped.
  for (const auto& part : dir) {
    partial /= part;
    if (part == partial.root_path() || part.empty()) continue;
    const auto made = platform::make_private_directory(partial);
    if (made) continue;
    std::string message = "failed to create directory " + text::quoted(dir.native()) + ": " + made.error();
    // The level that failed is named only when it is a parent of the requested folder, since the
    // message already quotes dir.
    if (partial != dir) message += " (at " + text::quoted(partial.native()) + ")";
    return std::unexpected(std::move(message));
  }
  return {};
}

std::expected<Path, std::string> resolve_paths(const PathResolver& resolver) {
  auto data_base = resolver.app_data_base();
  if (!data_base) return std::unexpected("failed to resolve the application data folder: " + data_base.error());
  auto cache_base = resolver.app_cache_base();
  if (!cache_base) return std::unexpected("failed to resolve the application cache folder: " + cache_base.error());
  auto resource = resolver.resource_dir();
  if (!resource) return std::unexpected("failed to resolve the resource folder: " + resource.error());

  // All three bases are known by now, so a base that cannot be resolved fails before any folder is
  // created.
  Path p;
  p.cache_dir = *cache_base / "cache";
  p.data_dir = *data_base / "data";
  // Resources named "../x" are looked up in a folder "_up_" beside the program.
  p.assets_dir = *resource / "_up_" / "assets";
  p.temp_dir = p.data_dir / "app" / "temp";
  p.download_dir = p.data_dir / "app" / "download";
  p.install_dir = p.data_dir / "app" / "install";
  p.log_dir = p.data_dir / "log";
  p.setting_path = p.data_dir / "setting.yaml";
  p.clash_dir = p.data_dir / "clash";
  p.clash_config_path = p.clash_dir / "config.yaml";
  // The pid files live with the user's data: the program's folder is neither
  // writable by the user nor private to one user.
  p.clash_pid_path = p.data_dir / "clash.pid";
  p.clash_extra_dir = p.data_dir / "clashExtra";
  p.clash_extra_config_path = p.clash_extra_dir / "config.yaml";
  p.clash_extra_pid_path = p.data_dir / "clash_extra.pid";

  // Parents come along: making data/app/temp also makes data and data/app. The cache, install and
  // assets folders are not created here.
  for (const fs::path* dir : {&p.temp_dir, &p.download_dir, &p.log_dir, &p.clash_dir, &p.clash_extra_dir}) {
    if (auto created = create_private_dirs(*dir); !created) return std::unexpected(created.error());
  }
  return p;
}

std::expected<void, std::string> init_paths(const PathResolver& resolver) {
  auto resolved = resolve_paths(resolver);
  if (!resolved) return std::unexpected(resolved.error());
  // The folders are made before this point, so a refused install leaves them on disk.
  if (!stored_path.install(std::make_shared<const Path>(std::move(*resolved))))
    return std::unexpected(std::string("the application paths are already set"));
  return {};
}

const Path& Path::global() { return stored_path.get(); }

std::expected<std::string, std::string> path_to_text(const fs::path& path) {
  const std::string& bytes = path.native();
  // Bytes that are not valid UTF-8 are refused, not replaced, so returned text always names the
  // same file.
  if (text::utf8::is_valid(bytes)) return bytes;
  return std::unexpected("failed to get path from " + text::quoted(bytes));
}

// The extension comes without its dot: "a.tar" with "gz" becomes "a.tar.gz". A path ending in a
// slash, "." or ".." has no file name to extend and is left unchanged.
bool append_extension(fs::path& path, std::string_view extension) {
  const fs::path name = path.filename();
  if (name.empty() || name == "." || name == "..") return false;
  // Whether or not the name has an extension, the result is the whole name,
  // a dot and the new text.
  path.replace_filename(name.native() + "." + std::string(extension));
  return true;
}

}  // namespace app::utils::path
