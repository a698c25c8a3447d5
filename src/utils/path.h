#pragma once
// Every folder and file the native side reads or writes, resolved once at
// start-up and only read afterwards.
#include <expected>
#include <filesystem>
#include <string>

namespace app::utils::path {

namespace fs = std::filesystem;

// The shell's path resolver: where the per-user application folders and the
// program's own resources are.
class PathResolver {
 public:
  virtual ~PathResolver() = default;
  // The per-user data folder of this application (identifier included).
  virtual std::expected<fs::path, std::string> app_data_base() const = 0;
  // The per-user cache folder of this application (identifier included).
  virtual std::expected<fs::path, std::string> app_cache_base() const = 0;
  // The folder that holds the running executable.
  virtual std::expected<fs::path, std::string> resource_dir() const = 0;
};

// On Linux: $XDG_DATA_HOME (default ~/.local/share) and $XDG_CACHE_HOME
// (default ~/.cache) joined with the bundle identifier; the folder of our own executable.
class XdgPathResolver final : public PathResolver {
 public:
  std::expected<fs::path, std::string> app_data_base() const override;
  std::expected<fs::path, std::string> app_cache_base() const override;
  std::expected<fs::path, std::string> resource_dir() const override;
};

struct Path {
  fs::path cache_dir;
  fs::path data_dir;
  fs::path assets_dir;
  fs::path temp_dir;
  fs::path download_dir;
  fs::path install_dir;
  fs::path log_dir;
  fs::path setting_path;
  fs::path clash_dir;
  fs::path clash_config_path;
  fs::path clash_pid_path;
  fs::path clash_extra_dir;
  fs::path clash_extra_config_path;
  fs::path clash_extra_pid_path;

  // The record stored by init_paths. Reading it before then ends the process:
  // start-up order makes that a programming error, not an input error.
  static const Path& global();
};

// Joins every path from the resolver's base folders and creates the temporary,
// download, log and both core home folders (with missing parents, mode 0700).
// Fails with a text naming the folder that could not be resolved or created.
std::expected<Path, std::string> resolve_paths(const PathResolver& resolver);

// resolve_paths, then stores the result as the process-wide Path. A second
// store is refused and keeps the first.
std::expected<void, std::string> init_paths(const PathResolver& resolver);

// Creates dir and its missing parents, each new folder with mode 0700; an
// existing folder is no failure.
std::expected<void, std::string> create_private_dirs(const fs::path& dir);

// The path as UTF-8 text, or "failed to get path from " and its quoted debug form.
std::expected<std::string, std::string> path_to_text(const fs::path& path);

// Appends "." + extension to the file name ("config.yaml" -> "config.yaml.tmp",
// "config" -> "config.tmp"). A path without a file name stays as it is: false.
bool append_extension(fs::path& path, std::string_view extension);

}  // namespace app::utils::path
