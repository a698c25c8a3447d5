/*
 * Builds log archives in a temporary folder and reads them back to check their entries, metadata,
 * masking and failures. The fixture lays out a log folder and a clash folder with two
 * configurations; each test adds logs with make_logs, runs zip_logs, and inspects the result
 * through read_zip. Entries are expected in a fixed order: system report, main configuration,
 * extra configuration if there is one, then logs from newest to oldest.
 */
#include "core/log/archive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>

#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/zip_reader.h"
#include "utils/zip/system_report.h"

namespace app::core::log {
namespace {

using support::read_zip;
using support::ZipEntry;

void write(const fs::path& path, const std::string& content) { std::ofstream(path, std::ios::binary) << content; }

std::vector<std::string> names_of(const std::vector<ZipEntry>& entries) {
  std::vector<std::string> names;
  for (const auto& entry : entries) names.push_back(entry.name);
  return names;
}

// 2024-05-01 09:07:04 UTC; in a zone nine hours ahead it is already 18:07 locally.
const auto begun = std::chrono::sys_days{std::chrono::year{2024} / 5 / 1} + std::chrono::hours{9} +
                   std::chrono::minutes{7} + std::chrono::seconds{4};

class Archive : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(logs());
    fs::create_directories(dir.path() / "clash");
    options.main_config = dir.path() / "clash" / "config.yaml";
    options.extra_config = dir.path() / "clash" / "extra.yaml";
    // A fixed start time makes the timestamps of the entries predictable.
    options.begun = begun;
    options.system_report = [] { return utils::zip::format_system_report(utils::zip::gather_system_info()); };
    write(options.main_config, "mixed-port: 7890\nsecret: 'abc123'\nproxies:\n  - name: a\n    password: hunter2\n");
    write(options.extra_config, "secret: xyz\n");
  }

  fs::path logs() const { return dir.path() / "log"; }
  fs::path destination() const { return dir.path() / "out.zip"; }

  // Log files of minutes 10, 11, ... of one day, written in a scrambled order.
  std::vector<std::string> make_logs(int count) {
    // Returns the names newest first, the order in which the archive should list them.
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
      // Stepping by 7 visits each minute once as long as count is not a multiple of 7: for 15 logs
      // the minutes run 10, 17, 24, 16 and so on. With 14 they would repeat.
      const int minute = 10 + (i * 7) % count;
      char name[32];
      // Every third one in the older form.
      std::snprintf(name, sizeof name, i % 3 == 0 ? "2024-05-01-09%02d.log" : "2024-05-01-09-%02d.log", minute);
      write(logs() / name, std::string("log of minute ") + std::to_string(minute) + "\n");
      names.emplace_back(name);
    }
    std::ranges::sort(names, [](const std::string& a, const std::string& b) {
      // The two characters before ".log" are the minute in both name forms. Comparing whole names
      // would not do, since "-" sorts before the digits and would separate the forms.
      return a.substr(a.size() - 6, 2) > b.substr(b.size() - 6, 2);  // newest minute first
    });
    return names;
  }

  support::TempDir dir;
  utils::zip::ZipOptions options;
  support::ScopedEnv env;
};

TEST_F(Archive, HoldsTheReportConfigurationsAndTheNewestLogsInOrder) {
  struct Case {
    int logs;
    bool extra_config;
    std::size_t archived;
  };
  // The case without the extra configuration has to come last, because the file is removed and not
  // written again within this test.
  for (const auto& c : std::vector<Case>{{15, true, 10}, {3, true, 3}, {3, false, 3}}) {
    SCOPED_TRACE(c.logs);
    fs::remove_all(logs());
    fs::create_directories(logs());
    if (!c.extra_config) fs::remove(options.extra_config);
    auto names = make_logs(c.logs);
    // Neither counted nor archived.
    write(logs() / "notes.txt", "x");
    // Minutes 59 and 58 are later than those of the real logs, so either of these, if wrongly
    // accepted, would take a place at the front of the list.
    write(logs() / "2024-05-01-09-59.log.bak", "x");
    fs::create_directory(logs() / "2024-05-01-09-58.log");

    const auto done = zip_logs(destination(), logs(), options);
    ASSERT_TRUE(done) << done.error();
    std::vector<std::string> expected = {"system.txt", "config.yaml"};
    // The entry has a fixed name, although the file on disk is called extra.yaml.
    if (c.extra_config) expected.emplace_back("extra_config.yaml");
    // Names are newest first, so cutting the list drops the oldest: of 15 logs, minutes 24 down to
    // 15 remain.
    names.resize(c.archived);
    expected.insert(expected.end(), names.begin(), names.end());
    const auto entries = read_zip(destination());
    EXPECT_EQ(names_of(entries), expected);
    for (const auto& entry : entries) {
      if (entry.name.ends_with(".log")) {
        // Ties each content to the minute in its name, which would expose entries whose contents
        // were swapped.
        EXPECT_EQ(entry.content, "log of minute " + entry.name.substr(entry.name.size() - 6, 2) + "\n");
      }
    }
  }
}

TEST_F(Archive, EveryEntryIsDeflatedDatedInUtcAndAPlainFile) {
  // POSIX offsets count westward, so -9 means nine hours ahead of UTC. An hour of 18 in an entry
  // would mean local time had been used.
  env.set("TZ", "XYZ-9");
  make_logs(2);
  ASSERT_TRUE(zip_logs(destination(), logs(), options));
  const auto entries = read_zip(destination());
  // The report, two configurations and two logs.
  ASSERT_EQ(entries.size(), 5u);
  for (const auto& entry : entries) {
    SCOPED_TRACE(entry.name);
    EXPECT_EQ(entry.method, 8);
    EXPECT_EQ(entry.made_by_system, 3);  // Unix
    // The upper 16 bits hold the Unix mode: a regular file with permissions 0644.
    EXPECT_EQ(entry.external_attributes >> 16, 0100644u);
    EXPECT_EQ(entry.flags & 1u, 0u);  // not encrypted
    // DOS time keeps seconds in steps of two, so 4 seconds are stored as 2.
    EXPECT_EQ(entry.dos_time, (9 << 11) | (7 << 5) | 2);
    // DOS years count from 1980, while month and day start at 1.
    EXPECT_EQ(entry.dos_date, ((2024 - 1980) << 9) | (5 << 5) | 1);
  }
}

TEST_F(Archive, ConfigurationsAreArchivedWithTheirCredentialsMasked) {
  make_logs(1);
  ASSERT_TRUE(zip_logs(destination(), logs(), options));
  const auto entries = read_zip(destination());
  ASSERT_GE(entries.size(), 3u);
  // Only the credential values change, and the single quotes around abc123 become double ones;
  // ports, names and indentation stay as written.
  EXPECT_EQ(entries[1].content,
            "mixed-port: 7890\nsecret: \"******\"\nproxies:\n  - name: a\n    password: \"******\"\n");
  EXPECT_EQ(entries[2].content, "secret: \"******\"\n");
}

TEST_F(Archive, SystemReportFollowsItsLineShapes) {
  make_logs(1);
  ASSERT_TRUE(zip_logs(destination(), logs(), options));
  const auto entries = read_zip(destination());
  ASSERT_FALSE(entries.empty());
  const std::string& report = entries[0].content;
  // Swap may be zero and there may be no disk lines, as both depend on the machine running the
  // test, but total memory must be a positive number.
  const std::regex shape(
      R"(System name: (Some\(".*"\)|None)\n)"
      R"(System kernel version: (Some\(".*"\)|None)\n)"
      R"(System OS version: (Some\(".*"\)|None)\n)"
      R"(System host name: (Some\(".*"\)|None)\n)"
      R"(total memory: [1-9][0-9]* bytes\n)"
      R"(used memory: [0-9]+ bytes\n)"
      R"(total swap: [0-9]+ bytes\n)"
      R"(used swap: [0-9]+ bytes\n)"
      R"((Disk\(".*"\)\[FS: ".*"\]\[Type: (HDD|SSD|Unknown\(-?[0-9]+\))\]\[removable: (yes|no)\] mounted on ".*": [0-9]+/[0-9]+ B\n)*)");
  EXPECT_TRUE(std::regex_match(report, shape)) << report;
  // The shape would accept None here, so this separately demands that a kernel version was found.
  EXPECT_NE(report.find("System kernel version: Some(\""), std::string::npos) << report;
}

TEST_F(Archive, FailuresNameTheirCause) {
  // No log file at all: nothing is written.
  write(logs() / "notes.txt", "x");
  auto none = zip_logs(destination(), logs(), options);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "Log file not found.");
  EXPECT_FALSE(fs::exists(destination()));

  auto unlisted = zip_logs(destination(), dir.path() / "missing", options);
  ASSERT_FALSE(unlisted);
  EXPECT_EQ(unlisted.error(), "No such file or directory");

  make_logs(1);
  // A missing parent folder is an error; it is not created for the caller.
  auto unwritable = zip_logs(dir.path() / "no-folder" / "out.zip", logs(), options);
  ASSERT_FALSE(unwritable);
  EXPECT_EQ(unwritable.error(), "No such file or directory");

  // A file that vanished between listing and archiving: no part of an archive
  // is left, and what was at the destination stays as it was.
  const fs::path gone = logs() / "2024-05-01-08-00.log";
  write(destination(), "an earlier archive");
  // Calls create_zip directly, because zip_logs lists the folder itself and would never pass on a
  // file that is not there.
  auto vanished = utils::zip::create_zip({gone}, destination(), options);
  ASSERT_FALSE(vanished);
  EXPECT_EQ(vanished.error(), gone.string() + " is not a file");
  EXPECT_EQ(support::read_file(destination()), "an earlier archive");
  // A temporary file left beside the destination would be a fourth entry.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3)
      << "only log/, clash/ and out.zip";
}

TEST_F(Archive, ALinkAtTheDestinationIsReplacedNotFollowed) {
  make_logs(2);
  const fs::path elsewhere = dir.path() / "clash" / "elsewhere.txt";
  write(elsewhere, "not an archive");
  fs::create_symlink(elsewhere, destination());
  ASSERT_TRUE(zip_logs(destination(), logs(), options));
  EXPECT_FALSE(fs::is_symlink(destination()));
  EXPECT_EQ(names_of(read_zip(destination())).size(), 5U);
  EXPECT_EQ(support::read_file(elsewhere), "not an archive");
  // status follows links, but the check above has shown this is a regular file now. It must be
  // readable and writable by its owner alone.
  EXPECT_EQ(fs::status(destination()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace
}  // namespace app::core::log
