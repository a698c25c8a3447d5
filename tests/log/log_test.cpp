/*
 * Checks the log file's name, content, permissions and failure text, and the record that a crash
 * leaves behind. Logging can be installed once per process, so further tests that need a written
 * log start a helper program, wait for it to end and then read its file. Running the helper apart
 * also lets a test outlive an abort or a segmentation fault and see which signal it was. The
 * file's text is split into records whose time stamps are checked and removed, which leaves
 * content that can be compared exactly.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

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
#include "utils/logging.h"

// POSIX leaves this declaration to the program; it is handed to posix_spawn so that the helper
// inherits the test's environment.
extern char** environ;

namespace app::utils::logging {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempDir;

// Binary mode keeps the CRLF endings as written. A file that cannot be opened gives an empty text.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The file's records with the leading "YYYY-MM-DD HH:MM:SS " checked and cut
// off; everything after it is compared byte for byte by the caller.
std::vector<std::string> records_without_time(const std::string& text) {
  static const std::regex time_stamp(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} )");
  std::vector<std::string> records;
  std::size_t at = 0;
  while (at < text.size()) {
    std::smatch match;
    const std::string rest = text.substr(at);
    if (!std::regex_search(rest, match, time_stamp)) {
      ADD_FAILURE() << "no time stamp at: " << rest;
      break;
    }
    // A record ends at the CRLF that is followed by the next time stamp or the end.
    std::size_t end = rest.size();
    // A CRLF inside a message does not end the record unless a time stamp follows it. When no CRLF
    // qualifies, the whole rest is taken, so a record that lacks its ending shows up in the
    // caller's comparison.
    for (std::size_t crlf = rest.find("\r\n"); crlf != std::string::npos; crlf = rest.find("\r\n", crlf + 2)) {
      const std::string after = rest.substr(crlf + 2);
      if (after.empty() || std::regex_search(after, time_stamp)) {
        end = crlf + 2;
        break;
      }
    }
    // The stamp with its trailing space is 20 characters. For "2024-05-01 09:07:03 INFO [app] -
    // plain\r\n" end is 40, so the last 20 characters are kept and the search moves on by 40.
    records.push_back(rest.substr(20, end - 20));
    at += end;
  }
  return records;
}

// A normal exit leaves signal at 0 and a signal leaves exit_code at -1; both defaults together
// mean that the helper could not be started.
struct Outcome {
  int exit_code = -1;  // when it exited
  int signal = 0;      // when a signal ended it
};

Outcome run_helper(const std::vector<std::string>& args) {
  std::vector<std::string> all{LOG_CRASH_HELPER};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers lead into the strings of all, which must not change or go away before the
  // spawn.
  for (auto& arg : all) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return {};
  int status = 0;
  // Waiting for the end means that the helper has done all its writing before the caller opens the
  // log.
  waitpid(pid, &status, 0);
  Outcome outcome;
  if (WIFEXITED(status)) outcome.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  return outcome;
}

// Any number of files but one is recorded as a failure, yet the test goes on; an empty folder
// yields an empty path, which read_file turns into an empty text.
fs::path only_log_file(const fs::path& dir) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir)) files.push_back(entry.path());
  EXPECT_EQ(files.size(), 1U);
  return files.empty() ? fs::path() : files.front();
}

TEST(LogFile, NamedByTheLocalMinuteOfTheStart) {
  ScopedEnv env;
  env.set("TZ", "UTC");
  tzset();
  struct Case {
    std::int64_t seconds;
    const char* name;
  };
  // The first two times are 09:07:03 and 09:07:59: seconds are cut off, not rounded, so both give
  // the same name.
  for (const auto& c : std::vector<Case>{{1714554423, "2024-05-01-09-07.log"},
                                         {1714554479, "2024-05-01-09-07.log"},
                                         {1735689599, "2024-12-31-23-59.log"},
                                         {0, "1970-01-01-00-00.log"}}) {
    EXPECT_EQ(log_file_name(std::chrono::system_clock::time_point(std::chrono::seconds(c.seconds))), c.name);
  }
  env.set("TZ", "Asia/Hong_Kong");
  // The C library may keep the earlier zone until tzset reads TZ again; Hong Kong is eight hours
  // ahead, so 09:07 becomes 17:07.
  tzset();
  EXPECT_EQ(log_file_name(std::chrono::system_clock::time_point(std::chrono::seconds(1714554423))),
            "2024-05-01-17-07.log");
}

// The only test that installs logging in this process: the installation is once per process.
TEST(LogFile, WritesExactRecordsOfAppTargetsOnlyAndInstallsOnce) {
  TempDir dir;
  ::testing::internal::CaptureStdout();
  // Logged before installation, this must show up neither on the console nor later in the file,
  // whose first record is the version.
  runtime::logger("app::core::tray")->info("before the file exists");
  const auto file = init_log_at(dir.path() / "log", "2.3.3", std::chrono::system_clock::now());
  ASSERT_TRUE(file) << file.error();

  runtime::logger("app")->info("plain");
  runtime::logger("app::clash::core")->warn("core {} stopped", 2);
  runtime::logger("app::utils::log_panics")->error("first line\nsecond line");
  runtime::logger("app::core::log")->debug("debug is dropped");
  runtime::logger("app::core::log")->trace("trace is dropped");
  // From here on the level would pass but the target does not: "app" itself or a name beginning
  // with "app::" is accepted, "application" is not.
  runtime::logger("hyper::client")->error("other targets are dropped");
  runtime::logger("application")->error("so is a target that only begins with app");
  spdlog::error("and the default logger");
  const std::string console = ::testing::internal::GetCapturedStdout();

  // The file is read only after this refused call, so the exact list below also proves that it
  // added no second version record.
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
  // Both times fall in the minute 09:07, so the second process opens the first one's file and has
  // to append to it, not empty it.
  for (const char* seconds : {"1714554423", "1714554479"})
    ASSERT_EQ(run_helper({"start", dir.path().string(), seconds}).exit_code, 0);
  const auto records = records_without_time(read_file(only_log_file(dir.path())));
  EXPECT_THAT(records, ::testing::ElementsAre("INFO [app::core::log] - AppVersion: 2.3.3\r\n",
                                              "INFO [app] - started at 1714554423\r\n",
                                              "INFO [app::core::log] - AppVersion: 2.3.3\r\n",
                                              "INFO [app] - started at 1714554479\r\n"));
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
    // The helper inherits this mask, under which a file created with the usual 0666 would be 0644;
    // the expected 0600 therefore has to come from the logging code. The old mask is restored
    // before any check can leave the test.
    const mode_t before = ::umask(022);
    const auto outcome = run_helper({"start", dir.path().string(), "1714554423"});
    ::umask(before);
    ASSERT_EQ(outcome.exit_code, 0);
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  }
}

TEST(LogFile, AnUnopenableFileFailsWithTheSystemText) {
  TempDir dir;
  const auto now = std::chrono::system_clock::now();
  // The same now is used for the folder and the call, so the minute cannot change between them.
  fs::create_directories(dir.path() / log_file_name(now));  // a folder where the file belongs
  // When all tests share one process, logging is already installed by now; the expected text then
  // requires that opening the file is tried before that is checked.
  const auto file = init_log_at(dir.path(), "2.3.3", now);
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error(), "Is a directory");
}

TEST(CrashRecord, EveryKindOfCrashWritesOneRecordWithABacktrace) {
  struct Case {
    std::vector<std::string> args;
    Outcome outcome;
    std::string head;  // the record's first line after the level and target
  };
  // The empty second argument is a place for the log folder, filled in for each case. The task
  // case gives only the start of its head, as the rest of the worker's name is left open.
  for (const auto& c : std::vector<Case>{
           {{"thread", "", "net-reader"}, {-1, SIGABRT}, "thread 'net-reader' panicked at 'boom: 42': <unknown>:0"},
           {{"thread", "", "-"}, {-1, SIGABRT}, "thread '<unnamed>' panicked at 'boom: 42': <unknown>:0"},
           {{"thread-int", ""}, {-1, SIGABRT}, "thread '<unnamed>' panicked at 'Box<Any>': <unknown>:0"},
           {{"signal", ""}, {-1, SIGSEGV}, "thread 'main' panicked at 'fatal signal SIGSEGV (11)': <unknown>:0"},
           {{"task", ""}, {0, 0}, "thread 'worker-"},
       }) {
    SCOPED_TRACE(c.args.front() + " " + c.args.back());
    TempDir dir;
    auto args = c.args;
    args[1] = dir.path().string();
    const Outcome outcome = run_helper(args);
    EXPECT_EQ(outcome.exit_code, c.outcome.exit_code);
    EXPECT_EQ(outcome.signal, c.outcome.signal);

    const auto records = records_without_time(read_file(only_log_file(dir.path())));
    ASSERT_GE(records.size(), 2U);
    EXPECT_EQ(records[0], "INFO [app::core::log] - AppVersion: 2.3.3\r\n");
    const std::string& crash = records[1];
    const std::string prefix = "ERROR [app::utils::log_panics] - " + c.head;
    EXPECT_EQ(crash.substr(0, prefix.size()), prefix) << crash;
    // One frame per line after the head, one of them in the helper's own code.
    EXPECT_NE(crash.find("\n  0: "), std::string::npos) << crash;
    EXPECT_NE(crash.find("log_crash_helper"), std::string::npos) << crash;
    // An exception in a task is recorded but does not end the process, hence exit code 0 and a
    // third record written afterwards.
    if (c.args.front() == "task") {
      EXPECT_NE(crash.find("panicked at 'boom: 42'"), std::string::npos) << crash;
      ASSERT_EQ(records.size(), 3U);
      EXPECT_EQ(records[2], "INFO [app] - still running\r\n");
    } else {
      // An uncaught exception also ends in SIGABRT; the two must not each leave a record.
      EXPECT_EQ(records.size(), 2U) << "one record per crash";
    }
  }
}

}  // namespace
}  // namespace app::utils::logging
