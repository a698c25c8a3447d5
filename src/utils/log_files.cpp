/*
 * Recognises log files by the shape of their names, reads a time out of each name and deletes the
 * oldest beyond a fixed count. Control runs from log_cleanup_task through delete_old_logs to
 * list_log_files, which hands parse_log_time only paths that is_log_file accepted. That order
 * matters, because the parser cuts the name at fixed positions without checking it again.
 */
#include "utils/log_files.h"

#include <algorithm>
#include <charconv>
#include <tuple>

#include "runtime/logger.h"

namespace app::utils::log_files {
namespace {

// 'D' stands for one ASCII digit; every other character must match itself.
bool matches(std::string_view name, std::string_view shape) {
  if (name.size() != shape.size()) return false;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    if (shape[i] == 'D' ? (name[i] < '0' || name[i] > '9') : name[i] != shape[i]) return false;
  }
  return true;
}

template <class T>
T number(std::string_view digits) {
  // from_chars leaves value untouched when it fails, so the result is then zero. Two digits (at
  // most 99) fit std::uint8_t and four (at most 9999) fit std::uint16_t.
  T value{};
  std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return value;
}

spdlog::logger& log() { return runtime::logger_of<"app::core::log">(); }

}  // namespace

bool LogFileEntry::earlier_than(const LogFileEntry& other) const {
  return std::tie(year, month, day, hour, minute) <
         std::tie(other.year, other.month, other.day, other.hour, other.minute);
}

bool is_log_file_name(std::string_view name) {
  return matches(name, "DDDD-DD-DD-DD-DD.log") || matches(name, "DDDD-DD-DD-DDDD.log");
}

bool is_log_file(const fs::directory_entry& entry, const std::error_code& listing_error) {
  if (listing_error) return false;
  std::error_code error;
  if (!fs::is_regular_file(entry.path(), error)) return false;
  return is_log_file_name(entry.path().filename().native());
}

LogFileEntry parse_log_time(const fs::path& path) {
  const std::string name = path.filename().native();
  const std::string_view stem = std::string_view(name).substr(0, name.size() - 4);  // without ".log"
  LogFileEntry entry;
  entry.path = path;
  entry.year = number<std::uint16_t>(stem.substr(0, 4));
  entry.month = number<std::uint8_t>(stem.substr(5, 2));
  entry.day = number<std::uint8_t>(stem.substr(8, 2));
  // The length tells the forms apart: "2024-05-01-09-07" has 16 characters, "2024-05-01-0907" has
  // 15, so the minutes start at 14 or 13.
  if (stem.size() == 16) {  // current form: ...-HH-MM
    entry.hour = number<std::uint8_t>(stem.substr(11, 2));
    entry.minute = number<std::uint8_t>(stem.substr(14, 2));
  } else {  // older form: ...-HHMM
    entry.hour = number<std::uint8_t>(stem.substr(11, 2));
    entry.minute = number<std::uint8_t>(stem.substr(13, 2));
  }
  return entry;
}

std::expected<std::vector<LogFileEntry>, std::string> list_log_files(const fs::path& dir) {
  std::error_code error;
  fs::directory_iterator it(dir, error);
  if (error) return std::unexpected(error.message());
  std::vector<LogFileEntry> entries;
  for (const fs::directory_iterator end; it != end;) {
    if (is_log_file(*it, error)) entries.push_back(parse_log_time(it->path()));
    it.increment(error);
    if (error) break;  // an unreadable rest of the listing counts as no more log files
  }
  return entries;
}

std::expected<void, std::string> delete_old_logs(const fs::path& dir, const fs::path& current) {
  auto listed = list_log_files(dir);
  if (!listed) return std::unexpected(listed.error());
  std::vector<LogFileEntry> entries = std::move(*listed);
  if (entries.size() <= kept_log_files) return {};
  std::ranges::stable_sort(entries, [](const auto& a, const auto& b) { return a.earlier_than(b); });
  // The size check above keeps this unsigned subtraction from wrapping. With 23 files surplus is
  // 3; if current sorts oldest, it is passed over without being counted and the second to fourth
  // go instead.
  std::size_t surplus = entries.size() - kept_log_files;
  for (const auto& entry : entries) {
    if (surplus == 0) break;
    if (entry.path.filename() == current.filename()) continue;
    // Counted before the attempt, so a failed deletion is not made up for by deleting a newer
    // file.
    --surplus;
    std::error_code error;
    // remove also returns false, with error clear, when the file is already gone; that is not
    // logged.
    if (!fs::remove(entry.path, error) && error) log().error("{}", error.message());
  }
  return {};
}

void log_cleanup_task(const fs::path& dir, const fs::path& current) {
  if (auto done = delete_old_logs(dir, current); !done) log().error("{}", done.error());
}

}  // namespace app::utils::log_files
