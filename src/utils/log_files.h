#pragma once
// Recognising and dating log files by their names, and keeping the log folder
// to the newest files.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace app::utils::log_files {

namespace fs = std::filesystem;

inline constexpr std::size_t kept_log_files = 20;

struct LogFileEntry {
  fs::path path;
  std::uint16_t year = 0;
  std::uint8_t month = 0;
  std::uint8_t day = 0;
  std::uint8_t hour = 0;
  std::uint8_t minute = 0;

  // Ordered by the time in the name only; the path plays no part.
  bool earlier_than(const LogFileEntry& other) const;
};

// "2024-05-01-09-07.log" (the current form) or "2024-05-01-0907.log" (the older one).
bool is_log_file_name(std::string_view name);

// A listing result that names an existing regular file (links followed) with a log file name.
bool is_log_file(const fs::directory_entry& entry, const std::error_code& listing_error);

// The time in the name of a file is_log_file accepted.
LogFileEntry parse_log_time(const fs::path& path);

// The log files of dir in listing order; fails with the text of the failure to list it.
std::expected<std::vector<LogFileEntry>, std::string> list_log_files(const fs::path& dir);

// Deletes all but the newest kept_log_files by the time in their names (equal
// times: the one listed first counts as older). current, the file of this
// start, is never deleted even when its name is not among the newest (the
// clock went back). A failed deletion is logged and the others go on.
std::expected<void, std::string> delete_old_logs(const fs::path& dir, const fs::path& current);

// Runs delete_old_logs once and logs its failure.
void log_cleanup_task(const fs::path& dir, const fs::path& current);

}  // namespace app::utils::log_files
