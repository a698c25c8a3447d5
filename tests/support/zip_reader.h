/*
 * Reads an archive in two passes. The first walks the central directory by hand in the file's raw
 * bytes, so tests see the stored field values; the second opens the same file with libzip and
 * fills in the decompressed content by entry name. An archive without an end record gives an empty
 * list. The hand-written walk checks no bounds, so it expects a complete, well-formed archive.
 */
#pragma once
// Reads an archive back for checks: the central directory's raw fields (as
// written, not as a reader library would interpret them) and each entry's content.
#include <zip.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace app::support {

struct ZipEntry {
  std::string name;
  std::uint16_t method = 0;
  std::uint8_t made_by_system = 0;
  std::uint32_t external_attributes = 0;
  std::uint16_t dos_time = 0;
  std::uint16_t dos_date = 0;
  std::uint16_t flags = 0;
  std::string content;
};

// Goes from the highest byte down, shifting as it goes: bytes 34 12 give 0x1234. The cast to
// unsigned char keeps bytes from 0x80 up from being sign-extended. Size may be at most 4, and the
// range must lie within bytes.
inline std::uint32_t little_endian(const std::string& bytes, std::size_t at, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  return value;
}

inline std::vector<ZipEntry> read_zip(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream read;
  read << file.rdbuf();
  const std::string bytes = read.str();
  std::vector<ZipEntry> entries;
  // The end record sits at the file's tail, so the search runs backwards; it gives the entry count
  // at offset 10 and the directory's start at offset 16.
  const auto end_record = bytes.rfind(std::string("PK\x05\x06", 4));
  if (end_record == std::string::npos) return entries;
  const std::size_t count = little_endian(bytes, end_record + 10, 2);
  std::size_t at = little_endian(bytes, end_record + 16, 4);
  for (std::size_t i = 0; i < count; ++i) {
    ZipEntry entry;
    // The high byte of the two-byte "version made by" field names the host system.
    entry.made_by_system = static_cast<std::uint8_t>(little_endian(bytes, at + 5, 1));
    entry.flags = static_cast<std::uint16_t>(little_endian(bytes, at + 8, 2));
    entry.method = static_cast<std::uint16_t>(little_endian(bytes, at + 10, 2));
    entry.dos_time = static_cast<std::uint16_t>(little_endian(bytes, at + 12, 2));
    entry.dos_date = static_cast<std::uint16_t>(little_endian(bytes, at + 14, 2));
    const std::size_t name_length = little_endian(bytes, at + 28, 2);
    const std::size_t extra_length = little_endian(bytes, at + 30, 2);
    const std::size_t comment_length = little_endian(bytes, at + 32, 2);
    entry.external_attributes = little_endian(bytes, at + 38, 4);
    entry.name = bytes.substr(at + 46, name_length);
    // Steps over the fixed 46-byte header and its three variable parts: a 5-byte name with no
    // extra field or comment advances by 51.
    at += 46 + name_length + extra_length + comment_length;
    entries.push_back(std::move(entry));
  }
  int error = 0;
  if (zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error)) {
    for (auto& entry : entries) {
      zip_stat_t stat;
      // An entry libzip cannot find keeps its raw fields and an empty content.
      if (zip_stat(archive, entry.name.c_str(), 0, &stat) != 0) continue;
      // zip_fread writes into existing storage, so the string must have its full size first.
      entry.content.resize(stat.size);
      if (zip_file_t* content = zip_fopen(archive, entry.name.c_str(), 0)) {
        zip_fread(content, entry.content.data(), stat.size);
        zip_fclose(content);
      }
    }
    // Closes the archive without writing anything back.
    zip_discard(archive);
  }
  return entries;
}

}  // namespace app::support
