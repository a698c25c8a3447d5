#pragma once
// The system report of the diagnostics archive: names and versions of the
// system, memory and swap, and every mounted disk.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace app::utils::zip {

struct DiskInfo {
  std::string name;
  std::string file_system;
  std::string kind;  // "HDD", "SSD" or "Unknown(<n>)"
  bool removable = false;
  std::string mount_point;
  std::uint64_t available = 0;
  std::uint64_t total = 0;
};

struct SystemInfo {
  std::optional<std::string> name;
  std::optional<std::string> kernel_version;
  std::optional<std::string> os_version;
  std::optional<std::string> host_name;
  std::uint64_t total_memory = 0;
  std::uint64_t used_memory = 0;
  std::uint64_t total_swap = 0;
  std::uint64_t used_swap = 0;
  std::vector<DiskInfo> disks;
};

// Reads the names from /etc/os-release and uname, memory afresh from
// /proc/meminfo, and the disks from the mount table, the file system space and /sys/block.
SystemInfo gather_system_info();

// The report's text, one item a line, each line ending in a line feed.
std::string format_system_report(const SystemInfo& info);

}  // namespace app::utils::zip
