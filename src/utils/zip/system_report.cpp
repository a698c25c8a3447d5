/*
 * Collects facts about the running Linux system and turns them into the plain text of the report.
 * gather_system_info fills a SystemInfo from files under /etc, /proc and /sys, and
 * format_system_report only formats that record. An os-release or meminfo file that cannot be read
 * leaves names absent and numbers zero, and a mount whose space cannot be read is left out.
 */
#include "utils/zip/system_report.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

#include "platform/system_names.h"
#include "text/quoted.h"

namespace app::utils::zip {
namespace {

namespace fs = std::filesystem;

// Reads to the end of the stream without asking for a size first, since files under /proc report a
// size of 0. A file that cannot be opened gives an empty string.
std::string read_text(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string first_line(const fs::path& path) {
  std::string text = read_text(path);
  if (const auto end = text.find('\n'); end != std::string::npos) text.resize(end);
  return text;
}

// A value of os-release: KEY=value, KEY="value" or KEY='value'.
std::optional<std::string> os_release_value(std::string_view text, std::string_view key) {
  std::istringstream lines{std::string(text)};
  for (std::string line; std::getline(lines, line);) {
    // The character after the key must be '=', so the key NAME skips a line that starts with
    // NAME_EXTRA=.
    if (!line.starts_with(key) || line.size() <= key.size() || line[key.size()] != '=') continue;
    std::string value = line.substr(key.size() + 1);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
      const char quote = value.front();
      std::string plain;
      for (std::size_t i = 1; i + 1 < value.size(); ++i) {
        // Inside double quotes a backslash is dropped and the next character kept, so "a\"b" gives
        // a"b. The bound keeps the closing quote from being taken as an escaped character.
        if (quote == '"' && value[i] == '\\' && i + 2 < value.size()) ++i;
        plain += value[i];
      }
      value = std::move(plain);
    }
    return value;
  }
  return std::nullopt;
}

// "MemTotal:  16318732 kB" -> bytes.
std::uint64_t meminfo_bytes(std::string_view text, std::string_view key) {
  std::istringstream lines{std::string(text)};
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with(key) || line.size() <= key.size() || line[key.size()] != ':') continue;
    std::istringstream fields(line.substr(key.size() + 1));
    std::uint64_t value = 0;
    std::string unit;
    fields >> value >> unit;
    // The 16318732 kB of the example become 16318732 * 1024 = 16710381568; a number without the
    // unit kB is returned unscaled.
    return unit == "kB" ? value * 1024 : value;
  }
  return 0;
}

// The mount table escapes blanks and backslashes as three octal digits.
std::string unescape_mount_field(std::string_view field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      const std::string_view digits = field.substr(i + 1, 3);
      if (digits.find_first_not_of("01234567") == std::string_view::npos) {
        // "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a blank, and "\134" gives 64 + 24 + 4 = 92, a
        // backslash.
        out += static_cast<char>((digits[0] - '0') * 64 + (digits[1] - '0') * 8 + (digits[2] - '0'));
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

// The whole disk a block device belongs to (itself when it is one), in /sys/block terms.
fs::path disk_folder(const fs::path& device) {
  std::error_code error;
  // Follows links such as those under /dev/disk to the kernel's device name; if that fails, the
  // name in device itself is used.
  const fs::path resolved = fs::canonical(device, error);
  const fs::path block = fs::canonical(fs::path("/sys/class/block") / (error ? device : resolved).filename(), error);
  if (error) return {};
  // A partition's folder has an entry named partition and lies inside its disk's folder, so sda1
  // leads to sda, where the queue folder is.
  return fs::exists(block / "partition") ? block.parent_path() : block;
}

std::vector<DiskInfo> list_disks() {
  std::vector<DiskInfo> disks;
  std::istringstream lines(read_text("/proc/self/mounts"));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string device, mount_point, file_system;
    fields >> device >> mount_point >> file_system;
    // Drops mounts without a device node, such as proc or tmpfs.
    if (!device.starts_with("/dev/")) continue;
    const fs::path disk = disk_folder(device);
    if (disk.empty()) continue;
    DiskInfo info;
    // Fields are unescaped only after the split; a decoded blank would otherwise cut one field in
    // two.
    info.name = unescape_mount_field(device);
    info.mount_point = unescape_mount_field(mount_point);
    info.file_system = file_system;
    const std::string rotational = first_line(disk / "queue" / "rotational");
    // A missing file reads as an empty string and so ends in the third case.
    info.kind = rotational == "1" ? "HDD" : rotational == "0" ? "SSD" : "Unknown(-1)";
    info.removable = first_line(disk / "removable") == "1";
    std::error_code unreadable;
    const auto space = fs::space(info.mount_point, unreadable);
    if (unreadable) continue;
    info.available = space.available;
    info.total = space.capacity;
    // One entry per mount, so a device mounted at two places appears twice.
    disks.push_back(std::move(info));
  }
  return disks;
}

std::string some_or_none(const std::optional<std::string>& value) {
  return value ? "Some(" + text::quoted(*value) + ")" : "None";
}

}  // namespace

SystemInfo gather_system_info() {
  SystemInfo info;
  const std::string os_release = read_text("/etc/os-release");
  info.name = os_release_value(os_release, "NAME");
  info.os_version = os_release_value(os_release, "VERSION_ID");
  if (auto names = platform::system_names()) {
    info.kernel_version = names->kernel_release;
    info.host_name = names->host_name;
  }
  const std::string meminfo = read_text("/proc/meminfo");
  info.total_memory = meminfo_bytes(meminfo, "MemTotal");
  // min keeps the unsigned subtraction from wrapping when the available figure exceeds the total.
  // Without a MemAvailable line the used memory equals the total.
  info.used_memory = info.total_memory - std::min(info.total_memory, meminfo_bytes(meminfo, "MemAvailable"));
  info.total_swap = meminfo_bytes(meminfo, "SwapTotal");
  info.used_swap = info.total_swap - std::min(info.total_swap, meminfo_bytes(meminfo, "SwapFree"));
  info.disks = list_disks();
  return info;
}

std::string format_system_report(const SystemInfo& info) {
  std::string report;
  report += "System name: " + some_or_none(info.name) + "\n";
  report += "System kernel version: " + some_or_none(info.kernel_version) + "\n";
  report += "System OS version: " + some_or_none(info.os_version) + "\n";
  report += "System host name: " + some_or_none(info.host_name) + "\n";
  report += "total memory: " + std::to_string(info.total_memory) + " bytes\n";
  report += "used memory: " + std::to_string(info.used_memory) + " bytes\n";
  report += "total swap: " + std::to_string(info.total_swap) + " bytes\n";
  report += "used swap: " + std::to_string(info.used_swap) + " bytes\n";
  for (const auto& disk : info.disks) {
    report += "Disk(" + text::quoted(disk.name) + ")[FS: " + text::quoted(disk.file_system) +
            "][Type: " + disk.kind + "][removable: " + (disk.removable ? "yes" : "no") + "] mounted on " +
            text::quoted(disk.mount_point) + ": " + std::to_string(disk.available) + "/" +
            std::to_string(disk.total) + " B\n";
  }
  return report;
}

}  // namespace app::utils::zip
