/*
 * Checks how log files are recognised, dated and thinned out by their names alone. The
 * housekeeping tests fill a temporary folder with generated names, run the deletion and compare
 * what is left. Twenty log files stay, the file of the current start among them, and entries that
 * are not log files are left alone.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "utils/log_files.h"

namespace app::utils::log_files {
namespace {

using support::TempDir;

// Takes in directories as well as files, so the comparison also notices a folder that was removed.
std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

void touch(const fs::path& path) { std::ofstream(path) << "x"; }

// The n-th log file name: one day apart, every third in the older form.
std::string nth_name(int n) {
  // For n = 3 this gives "2024-03-04-1333.log", for n = 4 "2024-03-05-14-34.log". The day is 1 +
  // n, so n up to 30 stays within March and a higher n is always the later time, whichever form
  // the name has.
  char name[32];
  std::snprintf(name, sizeof name, n % 3 == 0 ? "2024-03-%02d-1%d3%d.log" : "2024-03-%02d-1%d-3%d.log", 1 + n, n % 10,
                n % 10);
  return name;
}

TEST(LogFileNames, BothFormsAndNothingElse) {
  struct Case {
    const char* name;
    bool log;
  };
  // Only the shape is checked, not the ranges: month 99 passes. Digits must be ASCII, so the last
  // name, which starts with a full-width 2, is refused.
  for (const auto& c : std::vector<Case>{{"2024-05-01-09-07.log", true},
                                         {"2024-05-01-0907.log", true},
                                         {"0000-99-99-99-99.log", true},
                                         {"notes.txt", false},
                                         {"2024-05-01-09-07.log.bak", false},
                                         {"2024-05-01-09-07.txt", false},
                                         {"24-05-01-09-07.log", false},
                                         {"2024-05-01-9-07.log", false},
                                         {"2024-05-01-09-07.LOG", false},
                                         {"2024-05-01-09x07.log", false},
                                         {"2024-05-01-090.log", false},
                                         {"２024-05-01-09-07.log", false}}) {
    EXPECT_EQ(is_log_file_name(c.name), c.log) << c.name;
  }
}

TEST(LogFileNames, BothFormsCarryTheSameTime) {
  struct Case {
    const char* name;
    std::vector<int> time;
  };
  for (const auto& c : std::vector<Case>{{"2024-05-01-09-07.log", {2024, 5, 1, 9, 7}},
                                         {"2024-05-01-0907.log", {2024, 5, 1, 9, 7}},
                                         {"2023-12-31-2359.log", {2023, 12, 31, 23, 59}}}) {
    const LogFileEntry entry = parse_log_time(fs::path("/logs") / c.name);
    EXPECT_EQ((std::vector<int>{entry.year, entry.month, entry.day, entry.hour, entry.minute}), c.time) << c.name;
    EXPECT_EQ(entry.path, fs::path("/logs") / c.name);
  }
  const auto a = parse_log_time("2024-05-01-0907.log");
  const auto b = parse_log_time("2024-05-01-09-07.log");
  // Equal times are not earlier in either direction, so the form of the name does not affect the
  // order.
  EXPECT_FALSE(a.earlier_than(b));
  EXPECT_FALSE(b.earlier_than(a));
  EXPECT_TRUE(parse_log_time("2024-05-01-09-06.log").earlier_than(b));
  EXPECT_TRUE(parse_log_time("2023-12-31-2359.log").earlier_than(b));
}

// With 25 files, n = 0 to 4 go and 5 to 24 stay; with 20 or fewer nothing goes.
TEST(Housekeeping, KeepsTheTwentyNewestByTheTimeInTheirNames) {
  struct Case {
    int files;
    int deleted;  // the oldest ones by name
  };
  for (const auto& c : std::vector<Case>{{0, 0}, {20, 0}, {21, 1}, {25, 5}}) {
    SCOPED_TRACE(c.files);
    TempDir dir;
    std::set<std::string> expected;
    // Written newest first, so modification times run against the names.
    for (int n = c.files - 1; n >= 0; --n) {
      touch(dir.path() / nth_name(n));
      if (n >= c.deleted) expected.insert(nth_name(n));
    }
    // Neither counted nor touched.
    for (const char* other : {"notes.txt", "2024-05-01-09-07.log.bak", "24-05-01-09-07.log"}) {
      touch(dir.path() / other);
      expected.insert(other);
    }
    // A folder with a log file's name, older than all the others: it must be neither listed nor
    // deleted.
    fs::create_directory(dir.path() / "2000-01-01-00-00.log");
    expected.insert("2000-01-01-00-00.log");

    const auto listed = list_log_files(dir.path());
    ASSERT_TRUE(listed) << listed.error();
    EXPECT_EQ(listed->size(), static_cast<std::size_t>(c.files));

    // The current file is the newest here, so its protection does not affect the count. With no
    // files the path names nothing that exists, and the call must still succeed.
    ASSERT_TRUE(delete_old_logs(dir.path(), dir.path() / nth_name(c.files - 1)));
    EXPECT_EQ(names_in(dir.path()), expected);
  }
}

TEST(Housekeeping, NeverDeletesTheFileOfThisStart) {
  // The clock went back: this start's file carries the oldest time of all.
  TempDir dir;
  for (int n = 1; n <= 21; ++n) touch(dir.path() / nth_name(n));
  const fs::path current = dir.path() / "2020-01-01-00-00.log";
  touch(current);

  ASSERT_TRUE(delete_old_logs(dir.path(), current));
  const auto left = names_in(dir.path());
  // There are 22 files, so two must go. The current one is the oldest but is kept and still counts
  // towards the twenty, so n = 1 and 2 are deleted and 3 to 21 stay beside it.
  EXPECT_EQ(left.size(), 20U);
  EXPECT_TRUE(left.contains(current.filename().string()));
  EXPECT_FALSE(left.contains(nth_name(1)));
  EXPECT_FALSE(left.contains(nth_name(2)));
  EXPECT_TRUE(left.contains(nth_name(3)));
}

TEST(Housekeeping, AMissingFolderFailsWithTheSystemText) {
  TempDir dir;
  const auto listed = list_log_files(dir.path() / "missing");
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error(), "No such file or directory");
  // The error of the folder listing must reach the caller, not pass as nothing to delete.
  const auto deleted = delete_old_logs(dir.path() / "missing", "x.log");
  ASSERT_FALSE(deleted);
  EXPECT_EQ(deleted.error(), "No such file or directory");
}

}  // namespace
}  // namespace app::utils::log_files
