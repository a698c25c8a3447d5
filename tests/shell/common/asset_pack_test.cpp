/*
 * Builds asset packs in memory, opens them and checks lookup, decompression and the refusal of
 * damaged data. Small helpers compress each text with Brotli, pair it with its path and original
 * size, and view the finished blob as bytes. A test then goes from write_pack to AssetPack::open,
 * and from there to an entry and its decompressed text. Damage is made by editing bytes of a valid
 * blob, so those tests depend on the pack's layout.
 */
#include <gtest/gtest.h>

#include <brotli/encode.h>

#include "shell/common/asset_pack.h"

namespace app::shell::assets {
namespace {

// size goes in as the room available in out and comes back as the number of bytes written, so the
// final resize cuts off the unused tail.
std::string brotli(const std::string& text) {
  std::string out(BrotliEncoderMaxCompressedSize(text.size()) + 16, '\0');
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                    reinterpret_cast<const std::uint8_t*>(text.data()), &size,
                                    reinterpret_cast<std::uint8_t*>(out.data())));
  out.resize(size);
  return out;
}

// The uncompressed length travels beside the compressed bytes, since the stream's own size does
// not tell it.
PackInput input(std::string path, const std::string& content) { return {std::move(path), brotli(content), content.size()}; }

// The span only points into blob, so the string must outlive it; the tests keep the blob in a
// local for that reason.
std::span<const std::byte> bytes(const std::string& blob) { return std::as_bytes(std::span(blob.data(), blob.size())); }

// A small site: the page, a script, a page reachable without its extension.
std::string site_blob() {
  // The icon's text is built with an explicit length of 3, because its first byte is zero and
  // would otherwise end it at once. The inputs are deliberately not in path order.
  auto blob = write_pack({input("/assets/index-0a1b2c3d.js", "console.log(1)"), input("/index.html", "<p>index</p>"),
                          input("/about.html", "<p>about</p>"), input("/favicon.ico", std::string("\0\1\2", 3))});
  EXPECT_TRUE(blob.has_value());
  return *blob;
}

TEST(AssetPack, RoundTripKeepsEveryFileWhateverTheInputOrder) {
  const auto blob = site_blob();
  auto pack = AssetPack::open(bytes(blob));
  ASSERT_TRUE(pack) << pack.error();
  ASSERT_EQ(pack->size(), 4u);
  for (const auto& [path, content] : std::vector<std::pair<std::string, std::string>>{
           {"/index.html", "<p>index</p>"},
           {"/about.html", "<p>about</p>"},
           {"/assets/index-0a1b2c3d.js", "console.log(1)"},
           {"/favicon.ico", std::string("\0\1\2", 3)}}) {
    SCOPED_TRACE(path);
    const auto* entry = pack->find(path);
    ASSERT_NE(entry, nullptr);
    auto text = decompress(*entry);
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(*text, content);
  }
}

TEST(AssetPack, LookupFallsBackToThePageThenToIndex) {
  const auto blob = site_blob();
  auto pack = AssetPack::open(bytes(blob));
  ASSERT_TRUE(pack);
  struct Case {
    std::string request;
    std::string served;
  };
  // Lookup tries the exact path, then the path with .html added, then /index.html. So /about finds
  // /about.html, while /ABOUT fails both first steps, as case matters, and gets the index page. A
  // missing script gets the index page too, not a null entry.
  for (const auto& c : std::vector<Case>{
           {"/index.html", "/index.html"},
           {"/assets/index-0a1b2c3d.js", "/assets/index-0a1b2c3d.js"},
           {"/about", "/about.html"},
           {"/assets/missing-00000000.js", "/index.html"},
           {"/", "/index.html"},
           {"/ABOUT", "/index.html"},
           {"/about.html.html", "/index.html"},
       }) {
    SCOPED_TRACE(c.request);
    const auto* entry = pack->resolve(c.request);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->path, c.served);
  }
}

TEST(AssetPack, PackerRefusesBadPaths) {
  // Refused in turn are a path without a leading slash, an empty path and the same path given
  // twice.
  EXPECT_FALSE(write_pack({input("index.html", "x")}));
  EXPECT_FALSE(write_pack({input("", "x")}));
  EXPECT_FALSE(write_pack({input("/a.js", "x"), input("/a.js", "y")}));
}

TEST(AssetPack, DamagedBlobsAreRefusedNotRead) {
  const auto good = site_blob();
  auto wrong_magic = good;
  wrong_magic[0] = 'X';
  auto unsorted = write_pack({input("/b", "b"), input("/a", "a")}).value();
  // Swap the two index entries' paths in place ("/a" <-> "/b") to break the order.
  const auto a = unsorted.find("/a");
  // find returns the first match, which is the path in the index; only the letter after the slash
  // is swapped, so all lengths and offsets stay valid and order is the one thing broken.
  const auto b = unsorted.find("/b");
  std::swap(unsorted[a + 1], unsorted[b + 1]);
  auto huge_offset = write_pack({input("/a", "a")}).value();
  // The sum is byte 25. A high byte of 0x7f puts the offset far beyond the end of this tiny blob.
  huge_offset[4 + 4 + 4 + 4 + 2 + 7] = '\x7f';  // high byte of the first entry's offset

  for (const auto& [name, blob] : std::vector<std::pair<std::string, std::string>>{
           {"empty", ""}, {"wrong magic", wrong_magic}, {"truncated", good.substr(0, 30)}, {"unsorted", unsorted},
           {"offset out of bounds", huge_offset}}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(AssetPack::open(bytes(blob)));
  }
}

TEST(AssetPack, CorruptStreamFailsToDecompress) {
  auto blob = write_pack({input("/index.html", std::string(200, 'x'))}).value();
  // XOR with a nonzero mask always changes a byte, so the last two bytes of the blob are certain
  // to differ.
  blob.back() = static_cast<char>(blob.back() ^ 0x55);
  blob[blob.size() - 2] = static_cast<char>(blob[blob.size() - 2] ^ 0x55);
  auto pack = AssetPack::open(bytes(blob));
  // Opening still succeeds: it does not notice damage inside a compressed stream, which shows only
  // when the entry is decompressed.
  ASSERT_TRUE(pack);
  const auto result = decompress(*pack->find("/index.html"));
  EXPECT_FALSE(result);
}

TEST(AssetPack, ContentTypesFollowTheExtension) {
  // The extension is matched without regard to case, as .JPG shows, and is taken from the last
  // path segment: the dot in /assets.d does not count. An unknown type falls back to plain bytes.
  for (const auto& [path, type] : std::vector<std::pair<std::string, std::string>>{
           {"/index.html", "text/html"},
           {"/assets/index-0a1b2c3d.js", "text/javascript"},
           {"/assets/index-0a1b2c3d.css", "text/css"},
           {"/assets/flag_us-0a1b2c3d.png", "image/png"},
           {"/assets/bg-0a1b2c3d.JPG", "image/jpeg"},
           {"/assets/logo-0a1b2c3d.svg", "image/svg+xml"},
           {"/favicon.ico", "image/x-icon"},
           {"/assets.d/noextension", "application/octet-stream"},
       }) {
    SCOPED_TRACE(path);
    EXPECT_EQ(content_type_for(path), type);
  }
}

}  // namespace
}  // namespace app::shell::assets
