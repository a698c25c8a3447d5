// Build-time tool: packs a folder of web assets into the blob the executable
// embeds. Every file is brotli-compressed; HTML pages first get their
// content-security policy.
//
//   morvane_asset_packer <source folder> <output file> [quality 0-11]
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <brotli/encode.h>

#include "shell/common/asset_pack.h"
#include "shell/common/page_policy.h"

namespace fs = std::filesystem;
using app::shell::assets::PackInput;

namespace {

// Reads the file in one go at the size found beforehand. False means that the size could not be
// found or that fewer bytes arrived, as when the file shrank in between.
bool read_file(const fs::path& path, std::string& out) {
  std::error_code error;
  const auto size = fs::file_size(path, error);
  if (error) return false;
  std::ifstream in(path, std::ios::binary);
  out.resize(static_cast<std::size_t>(size));
  return in.read(out.data(), static_cast<std::streamsize>(out.size())) && in.gcount() == static_cast<std::streamsize>(size);
}

bool compress(const std::string& input, int quality, std::string& out) {
  out.resize(BrotliEncoderMaxCompressedSize(input.size()) + 64);
  // Passed both ways: the room in the buffer going in, the number of bytes written coming out. The
  // final resize cuts the buffer to that length.
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, input.size(),
                             reinterpret_cast<const std::uint8_t*>(input.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data())))
    return false;
  out.resize(size);
  return true;
}

// Returns the exit code, so that main can report and leave in one statement.
int fail(const std::string& text) {
  std::fprintf(stderr, "asset packer: %s\n", text.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) return fail("usage: morvane_asset_packer <source folder> <output file> [quality]");
  const fs::path source = argv[1];
  const fs::path output = argv[2];
  // Numbers outside the range are pulled to its nearest end, so 20 becomes 11; without the
  // argument the quality is 9.
  const int quality = argc == 4 ? std::clamp(std::atoi(argv[3]), 0, 11) : 9;

  std::error_code error;
  if (!fs::is_directory(source, error)) return fail("no such folder: " + source.string());
  std::vector<PackInput> entries;
  std::uint64_t original_total = 0;
  std::uint64_t stored_total = 0;
  // Stepping with increment(error) reports a listing error through the variable, where ++ would
  // throw. The error ends the loop and is checked after it, so a partial listing never becomes a
  // pack.
  for (fs::recursive_directory_iterator it(source, error), end; !error && it != end; it.increment(error)) {
    if (!it->is_regular_file()) continue;
    std::string content;
    if (!read_file(it->path(), content)) return fail("cannot read " + it->path().string());
    // Paths are stored from the root with forward slashes on any platform: css/app.css under the
    // source folder becomes /css/app.css.
    const auto path = "/" + fs::relative(it->path(), source).generic_string();
    // Has to come before the entry is built, so that the recorded original size and the compressed
    // bytes both include the policy.
    if (path.ends_with(".html")) content = app::shell::policy::with_policy(content);
    PackInput entry{path, {}, content.size()};
    if (!compress(content, quality, entry.compressed)) return fail("cannot compress " + path);
    original_total += entry.original_size;
    stored_total += entry.compressed.size();
    entries.push_back(std::move(entry));
  }
  if (error) return fail("cannot list " + source.string() + ": " + error.message());
  // Checked before anything is written, so a wrong source folder leaves an existing output
  // untouched.
  if (std::ranges::none_of(entries, [](const PackInput& e) { return e.path == "/index.html"; }))
    return fail("the folder has no index.html: " + source.string());

  // Taken now because the entries are moved into write_pack, and the closing summary still needs
  // their number.
  const auto count = entries.size();
  auto blob = app::shell::assets::write_pack(std::move(entries));
  if (!blob) return fail(blob.error());
  // The blob is written beside the output and renamed once complete, so a failed write does not
  // leave a truncated pack under the final name.
  const auto temporary = fs::path(output).concat(".tmp");
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(blob->data(), static_cast<std::streamsize>(blob->size()));
    // The flush brings out write errors, such as a full disk, while they can still be reported;
    // the block then closes the file ahead of the rename.
    if (!out.flush()) return fail("cannot write " + temporary.string());
  }
  fs::rename(temporary, output, error);
  if (error) return fail("cannot write " + output.string() + ": " + error.message());
  std::printf("asset packer: %zu files, %llu bytes stored for %llu\n", count,
              static_cast<unsigned long long>(stored_total), static_cast<unsigned long long>(original_total));
  return 0;
}
