/*
 * Builds a fresh tree on disk and a scope over it. The member initializers derive the paths and
 * construct the scope, then the constructor body makes the folders, files and links. Tests spell
 * their requests with at and look at the outcome with text_of, which goes past the scope. The
 * initializers use each other, so their declaration order matters, with temp first.
 */
#pragma once
// A small tree for the file scope: two writable roots (data, cache), a
// read-only one (resource), and a folder outside every root with links into it.
#include <filesystem>
#include <fstream>
#include <string>

#include "shell/services/fs_scope.h"
#include "support/temp_dir.h"

namespace app::shell::services {

struct ScopeTree {
  support::TempDir temp;
  std::filesystem::path data = temp.path() / "data";
  std::filesystem::path cache = temp.path() / "cache";
  std::filesystem::path resource = temp.path() / "resource";
  std::filesystem::path outside = temp.path() / "outside";
  // Takes the root paths before the folders exist, because the constructor body runs after this
  // initializer.
  FsScope scope{{{data, true}, {cache, true}, {resource, false}}};

  ScopeTree() {
    namespace fs = std::filesystem;
    for (const auto& dir : {data / "dir", cache, resource, outside, temp.path() / "data2"}) fs::create_directories(dir);
    put(data / "file.txt", "inside");
    put(resource / "core", "program");
    put(outside / "secret.txt", "secret");
    put(temp.path() / "data2" / "file.txt", "sibling");
    fs::create_directory_symlink(outside, data / "out");
    fs::create_symlink(outside / "secret.txt", data / "secret-link");
    fs::create_symlink(outside / "new.txt", data / "dangling");
    fs::create_symlink("file.txt", data / "in-link");
    fs::create_directory_symlink(resource, data / "res-link");
  }

  static void put(const std::filesystem::path& path, const std::string& text) { support::write_file(path, text); }
  // The existence check follows links, so a dangling link also gives "<missing>".
  static std::string text_of(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(path, error) ? support::read_file(path) : "<missing>";
  }
  // Joins without normalizing, so dots and doubled slashes reach the scope as written.
  std::string at(const std::string& relative) const { return (temp.path() / relative).string(); }
};

}  // namespace app::shell::services
