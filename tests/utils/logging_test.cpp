/*
 * Checks the log file's name, exact contents, permissions and open errors. Installation happens
 * once per process, so tests that need further starts, or a process that dies, launch one through
 * run_helper and then read the file it left. Moments are passed in as epoch seconds where the file
 * name must be predictable, and records are compared with their time removed because it differs
 * from run to run.
 */
#include "utils/logging.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/logger.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "utils/log_fixture.h"

namespace app::utils::logging {
namespace {

using support::read_file;

namespace fs = std::filesystem;
using fixture::only_log_file;
using fixture::records_without_time;
using fixture::run_helper;
using support::ScopedEnv;
using support::TempDir;

TEST(LogFile, NamedByTheLocalMinuteOfTheStart) {
  ScopedEnv env;
  // The name is in local time, so the expected strings hold only under a fixed zone.
  env.set("TZ", "UTC");
  struct Case {
    std::int64_t seconds;
    const char* name;
  };
  // Seconds are cut off, not rounded: 1714554423 is 09:07:03 and 1714554479 is 09:07:59, and both
  // give 09-07.
  for (const auto& c : std::vector<Case>{{1714554423, "2024-05-01-09-07.log"},
                                         {1714554479, "2024-05-01-09-07.log"},
                                         {1735689599, "2024-12-31-23-59.log"},
                                         {0, "1970-01-01-00-00.log"}}) {
    EXPECT_EQ(log_file_name(std::chrono::system_clock::time_point(std::chrono::seconds(c.seconds))), c.name);
  }
  env.set("TZ", "Asia/Hong_Kong");
  EXPECT_EQ(log_file_name(std::chrono::system_clock::time_point(std::chrono::seconds(1714554423))),
            "2024-05-01-17-07.log");
}

// The only test that installs logging in this process: the installation is once per process.
TEST(LogFile, WritesExactRecordsOfAppTargetsOnlyAndInstallsOnce) {
  TempDir dir;
  ::testing::internal::CaptureStdout();
  // Logged before the installation, so it must reach neither stdout nor the file, whose first
  // record is the AppVersion line.
  runtime::logger("app::core::tray")->info("before the file exists");
  const auto file = init_log_at(dir.path() / "log", "2.3.3", std::chrono::system_clock::now());
  ASSERT_TRUE(file) << file.error();

  runtime::logger("app")->info("plain");
  runtime::logger("app::clash::core")->warn("core {} stopped", 2);
  // The inner line feed stays bare while the record ends in CR LF, so records must not be split at
  // every line feed.
  runtime::logger("app::utils::log_panics")->error("first line\nsecond line");
  runtime::logger("app::core::log")->debug("debug is dropped");
  runtime::logger("app::core::log")->trace("trace is dropped");
  runtime::logger("hyper::client")->error("other targets are dropped");
  runtime::logger("application")->error("so is a target that only begins with app");
  spdlog::error("and the default logger");
  flush();  // the flusher thread writes warnings at once, but not before this test reads
  const std::string console = ::testing::internal::GetCapturedStdout();

  // The file is read only after this refused call, so the expected records also show that it added
  // no second AppVersion line.
  const auto second = init_log_at(dir.path() / "log", "2.3.3", std::chrono::system_clock::now());
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), "a logger is already installed");

  EXPECT_EQ(console, "");
  EXPECT_THAT(records_without_time(read_file(*file)),
              ::testing::ElementsAre("INFO [app::core::log] - AppVersion: 2.3.3\r\n", "INFO [app] - plain\r\n",
                                     "WARN [app::clash::core] - core 2 stopped\r\n",
                                     "ERROR [app::utils::log_panics] - first line\nsecond line\r\n"));
}

TEST(LogFile, TwoStartsInOneMinuteAppendToOneFile) {
  TempDir dir;
  for (const char* seconds : {"1714554423", "1714554479"})
    ASSERT_EQ(run_helper({"start", dir.path().string(), seconds}).exit_code, 0);
  const auto records = records_without_time(read_file(only_log_file(dir.path())));
  EXPECT_THAT(records, ::testing::ElementsAre(
                           "INFO [app::core::log] - AppVersion: 2.3.3\r\n", "INFO [app] - started at 1714554423\r\n",
                           "INFO [app::core::log] - AppVersion: 2.3.3\r\n", "INFO [app] - started at 1714554479\r\n"));
}

// Info lines wait in memory for up to a second; ending the process must not lose them.
TEST(LogFile, LinesBeforeASignalThatEndsTheProcessAreKept) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    TempDir dir;
    const auto outcome = run_helper({"ended", dir.path().string(), std::to_string(signal)});
    // The process must still die of the signal itself; writing the lines and then exiting normally
    // would fail here.
    EXPECT_EQ(outcome.signal, signal);
    EXPECT_THAT(records_without_time(read_file(only_log_file(dir.path()))),
                ::testing::ElementsAre("INFO [app::core::log] - AppVersion: 2.3.3\r\n", "INFO [app] - asked to end\r\n"));
  }
}

TEST(LogFile, TheFileIsPrivateAlsoWhenAnEarlierStartMadeItOpen) {
  for (const bool existed : {false, true}) {
    SCOPED_TRACE(existed ? "file of an earlier start" : "new file");
    TempDir dir;
    const auto file = dir.path() / log_file_name(std::chrono::system_clock::time_point(std::chrono::seconds(1714554423)));
    if (existed) {
      std::ofstream(file) << "";
      fs::permissions(file, fs::perms(0644));
    }
    // Under this mask a file created with the usual 0666 would get 0644, so the mask alone can't
    // produce the expected 0600. It is put back before the ASSERT, which leaves the test on
    // failure.
    const mode_t before = ::umask(022);
    const auto outcome = run_helper({"start", dir.path().string(), "1714554423"});
    ::umask(before);
    ASSERT_EQ(outcome.exit_code, 0);
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  }
}

TEST(LogFile, AnUnopenableFileFailsWithTheSystemText) {
  TempDir dir;
  // One moment serves both the folder's name and the call, so a change of minute between them
  // can't separate the two.
  const auto now = std::chrono::system_clock::now();
  fs::create_directories(dir.path() / log_file_name(now));  // a folder where the file belongs
  // When the whole binary runs in order, an earlier test has already installed a logger, so the
  // open error must be reported ahead of the refusal of a second installation.
  const auto file = init_log_at(dir.path(), "2.3.3", now);
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error(), "Is a directory");
}

}  // namespace
}  // namespace app::utils::logging
