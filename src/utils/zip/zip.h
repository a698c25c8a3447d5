#pragma once
// The diagnostics archive: the system report, both core configurations (with
// their credentials masked) and the given log files, each deflated, dated with
// the time the archive was begun (UTC) and marked as a 0644 regular file.
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace app::utils::zip {

namespace fs = std::filesystem;

struct ZipOptions {
  fs::path main_config;   // archived as "config.yaml" when it exists
  fs::path extra_config;  // archived as "extra_config.yaml" when it exists
  std::function<std::string()> system_report;  // the content of "system.txt"
  std::chrono::system_clock::time_point begun = std::chrono::system_clock::now();
};

// Both configurations of the application paths, the live system report, now.
ZipOptions default_zip_options();

// Writes the archive to destination, whole or not at all: it replaces what is
// there only once complete (a link there is replaced, not followed); a failure
// leaves what was there untouched and no part of the archive behind.
std::expected<void, std::string> create_zip(const std::vector<fs::path>& files, const fs::path& destination,
                                            const ZipOptions& options);

// The DOS date and time fields of a moment, in UTC; outside 1980..2107 it is
// 1980-01-01 00:00:00.
struct DosTime {
  std::uint16_t time = 0;
  std::uint16_t date = 0;
};
DosTime dos_time_utc(std::chrono::system_clock::time_point moment);

}  // namespace app::utils::zip
