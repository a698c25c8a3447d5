#pragma once
// The packed web assets: one read-only blob holding a sorted index and the
// brotli-compressed files. The packer host tool writes it at build time and
// the executable embeds it; lookups are binary searches on the index.
//
// Layout (all integers little-endian):
//   "MVAP" u32 version, u32 entry count,
//   per entry, sorted by path: u32 path length, path bytes,
//     u64 data offset, u64 stored size, u64 original size,
//   then the data area the offsets point into.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace app::shell::assets {

struct PackInput {
  std::string path;        // request path, "/index.html"
  std::string compressed;  // brotli stream
  std::uint64_t original_size = 0;
};

// Serialises the entries (any order) into one blob; fails on an empty or
// repeated path or a path that does not begin with "/".
std::expected<std::string, std::string> write_pack(std::vector<PackInput> entries);

struct AssetEntry {
  std::string_view path;
  std::span<const std::byte> stored;
  std::uint64_t original_size = 0;
};

class AssetPack {
 public:
  // Checks the blob's structure (magic, bounds, sort order) once; the blob
  // must outlive the pack.
  static std::expected<AssetPack, std::string> open(std::span<const std::byte> blob);

  const AssetEntry* find(std::string_view path) const;
  // Exact path, then path + ".html", then "/index.html"; null when none exists.
  const AssetEntry* resolve(std::string_view path) const;
  std::size_t size() const { return entries_.size(); }
  const std::vector<AssetEntry>& entries() const { return entries_; }

 private:
  std::vector<AssetEntry> entries_;
};

// Decompresses one entry; fails when the stream is corrupt or its length
// differs from the recorded one.
std::expected<std::string, std::string> decompress(const AssetEntry& entry);

// The content type served for a path, chosen by its extension.
std::string_view content_type_for(std::string_view path);

}  // namespace app::shell::assets
