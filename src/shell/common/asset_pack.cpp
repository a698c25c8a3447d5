/*
 * Writes and reads a blob of path-sorted index entries followed by their compressed data. Writing
 * sorts and checks the entries, then emits the index and the data in the same order. Opening
 * validates the whole index and keeps views into the blob, so lookups and decompression rely on
 * bounds already checked. Compressed bytes themselves are tested only when an entry is
 * decompressed.
 */
#include "shell/common/asset_pack.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <utility>

#include <brotli/decode.h>

namespace app::shell::assets {
namespace {

constexpr std::string_view magic = "MVAP";
constexpr std::uint32_t format_version = 1;

template <class T>
void put(std::string& out, T value) {
  // Shifting makes the byte order independent of the host: a 32-bit 1 is appended as 01 00 00 00.
  for (std::size_t i = 0; i < sizeof(T); ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

class Reader {
 public:
  explicit Reader(std::span<const std::byte> blob) : blob_(blob) {}

  template <class T>
  bool get(T& value) {
    // pos_ never passes the end of the blob, so this subtraction cannot wrap. On failure the
    // position stays where it was.
    if (blob_.size() - pos_ < sizeof(T)) return false;
    value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
      value = static_cast<T>(value | (static_cast<T>(std::to_integer<unsigned>(blob_[pos_ + i])) << (8 * i)));
    pos_ += sizeof(T);
    return true;
  }

  bool get_text(std::size_t length, std::string_view& text) {
    if (blob_.size() - pos_ < length) return false;
    text = std::string_view(reinterpret_cast<const char*>(blob_.data() + pos_), length);
    pos_ += length;
    return true;
  }

  std::size_t pos() const { return pos_; }

 private:
  std::span<const std::byte> blob_;
  std::size_t pos_ = 0;
};

}  // namespace

std::expected<std::string, std::string> write_pack(std::vector<PackInput> entries) {
  // The binary search in find needs this order, and it puts equal paths next to each other, so
  // comparing neighbours finds every duplicate.
  std::ranges::sort(entries, {}, &PackInput::path);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& path = entries[i].path;
    if (path.empty() || path.front() != '/') return std::unexpected("asset path must begin with '/': \"" + path + "\"");
    if (i > 0 && entries[i - 1].path == path) return std::unexpected("asset path appears twice: " + path);
  }
  std::string out(magic);
  put<std::uint32_t>(out, format_version);
  put<std::uint32_t>(out, static_cast<std::uint32_t>(entries.size()));
  // Offsets count from the start of the data area, not of the blob: stored sizes 10 and 5 give
  // offsets 0 and 10.
  std::uint64_t offset = 0;
  for (const auto& entry : entries) {
    put<std::uint32_t>(out, static_cast<std::uint32_t>(entry.path.size()));
    out += entry.path;
    put<std::uint64_t>(out, offset);
    put<std::uint64_t>(out, entry.compressed.size());
    put<std::uint64_t>(out, entry.original_size);
    offset += entry.compressed.size();
  }
  for (const auto& entry : entries) out += entry.compressed;
  return out;
}

std::expected<AssetPack, std::string> AssetPack::open(std::span<const std::byte> blob) {
  Reader reader(blob);
  std::string_view head;
  std::uint32_t version = 0;
  std::uint32_t count = 0;
  if (!reader.get_text(magic.size(), head) || head != magic) return std::unexpected(std::string("asset pack: bad magic"));
  if (!reader.get(version) || version != format_version) return std::unexpected(std::string("asset pack: unknown version"));
  if (!reader.get(count)) return std::unexpected(std::string("asset pack: truncated header"));

  // Entries are gathered here first because the data area begins where the index ends, which is
  // known only once the last entry is read.
  struct Raw {
    std::string_view path;
    std::uint64_t offset, stored, original;
  };
  std::vector<Raw> raw;
  // The smallest index entry takes 28 bytes (a 4-byte length, an empty path and three 8-byte
  // numbers). A damaged count therefore cannot force a huge reservation: a 280-byte blob reserves
  // 10 at most.
  raw.reserve(std::min<std::size_t>(count, blob.size() / 28));
  for (std::uint32_t i = 0; i < count; ++i) {
    Raw r{};
    std::uint32_t length = 0;
    if (!reader.get(length) || !reader.get_text(length, r.path) || !reader.get(r.offset) || !reader.get(r.stored) ||
        !reader.get(r.original))
      return std::unexpected(std::string("asset pack: truncated index"));
    // Strictly ascending, so a repeated path is refused as well.
    if (!raw.empty() && !(raw.back().path < r.path)) return std::unexpected(std::string("asset pack: index not sorted"));
    raw.push_back(r);
  }
  const std::size_t data_start = reader.pos();
  const std::uint64_t data_size = blob.size() - data_start;
  AssetPack pack;
  pack.entries_.reserve(raw.size());
  for (const auto& r : raw) {
    // Written as a subtraction because offset + stored could overflow; the first test keeps the
    // subtraction from wrapping. With 100 bytes of data, offset 90 and size 20 fail, as only 10
    // remain.
    if (r.offset > data_size || r.stored > data_size - r.offset)
      return std::unexpected("asset pack: data of " + std::string(r.path) + " out of bounds");
    pack.entries_.push_back(
        {r.path, blob.subspan(data_start + static_cast<std::size_t>(r.offset), static_cast<std::size_t>(r.stored)),
         r.original});
  }
  return pack;
}

const AssetEntry* AssetPack::find(std::string_view path) const {
  auto it = std::ranges::lower_bound(entries_, path, {}, &AssetEntry::path);
  // lower_bound gives the first path not less than the wanted one, so equality must still be
  // tested. The pointer refers into entries_ and is valid only as long as that vector is.
  return it != entries_.end() && it->path == path ? &*it : nullptr;
}

const AssetEntry* AssetPack::resolve(std::string_view path) const {
  if (const auto* exact = find(path)) return exact;
  // "/about" finds "/about.html" here. A path that matches nothing, even a missing image, gets the
  // index page instead of null when the pack has one.
  if (const auto* page = find(std::string(path) + ".html")) return page;
  return find("/index.html");
}

std::expected<std::string, std::string> decompress(const AssetEntry& entry) {
  // A recorded size far beyond any web asset means a damaged index, not a file to allocate for.
  constexpr std::uint64_t largest_asset = 256ull << 20;
  if (entry.original_size > largest_asset) return std::unexpected("asset " + std::string(entry.path) + " is corrupt");
  std::string out(static_cast<std::size_t>(entry.original_size), '\0');
  // Passed in as the room available and set to the bytes written. A stream longer than the
  // recorded size fails in the decoder; a shorter one succeeds, so the length is compared as well.
  std::size_t decoded = out.size();
  const auto result = BrotliDecoderDecompress(entry.stored.size(), reinterpret_cast<const std::uint8_t*>(entry.stored.data()),
                                              &decoded, reinterpret_cast<std::uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != out.size())
    return std::unexpected("asset " + std::string(entry.path) + " is corrupt");
  return out;
}

std::string_view content_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 17> types{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".txt", "text/plain"},
      {".wasm", "application/wasm"},
  }};
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  // The dot must follow the last slash: in "/v1.2/readme" it belongs to a directory, so the path
  // falls to the default type.
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    std::string extension(path.substr(dot));
    // The table holds lower-case extensions, so ".PNG" has to become ".png" to match.
    std::ranges::transform(extension, extension.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const auto& [ext, type] : types)
      if (ext == extension) return type;
  }
  return "application/octet-stream";
}

}  // namespace app::shell::assets
