#include "utils/log_panics.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "utils/log_fixture.h"

namespace app::utils::log_panics {
namespace {

using support::read_file;

using fixture::only_log_file;
using fixture::Outcome;
using fixture::record_times;
using fixture::records_without_time;
using fixture::run_helper;
using support::ScopedEnv;
using support::TempDir;

// Each crash comes right after an info line that is still in the log's buffer. The helper runs
// nine hours east of UTC: a crash record, which cannot ask the C library for the local time, still
// carries the same local time as the records before it.
TEST(CrashRecord, EveryKindOfCrashWritesOneRecordWithABacktraceAfterTheLinesBeforeIt) {
  ScopedEnv env;
  env.set("TZ", "XYZ-9");
  struct Case {
    std::vector<std::string> args;
    Outcome outcome;
    std::string head;  // the record's first line after the level and target
  };
  std::vector<Case> cases{
      {{"thread", "", "net-reader"}, {-1, SIGABRT}, "thread 'net-reader' panicked at 'boom: 42': <unknown>:0"},
      {{"thread", "", "-"}, {-1, SIGABRT}, "thread '<unnamed>' panicked at 'boom: 42': <unknown>:0"},
      {{"thread-int", ""}, {-1, SIGABRT}, "thread '<unnamed>' panicked at 'Box<Any>': <unknown>:0"},
      {{"signal", ""}, {-1, SIGSEGV}, "thread 'main' panicked at 'fatal signal SIGSEGV (11)': <unknown>:0"},
      // The crash path allocates nothing, so it neither hangs on the held lock nor is cut short
      // by its own time limit (SIGALRM): the process ends by its crash, the record written.
      {{"allocator-held", ""}, {-1, SIGSEGV}, "thread 'main' panicked at 'fatal signal SIGSEGV (11)': <unknown>:0"},
      {{"task", ""}, {0, 0}, "thread 'worker-"},
  };
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer's allocator stands in for the C library's: its malloc_stats takes no heap lock
  // of the C library's and prints where its reports go, so the helper cannot hold the allocator.
  // The optimised build runs that case.
  std::erase_if(cases, [](const Case& c) { return c.args.front() == "allocator-held"; });
#endif
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front() + " " + c.args.back());
    TempDir dir;
    auto args = c.args;
    args[1] = dir.path().string();
    const Outcome outcome = run_helper(args);
    EXPECT_FALSE(outcome.hung);
    EXPECT_EQ(outcome.exit_code, c.outcome.exit_code);
    EXPECT_EQ(outcome.signal, c.outcome.signal);

    const std::string text = read_file(only_log_file(dir.path()));
    const auto records = records_without_time(text);
    ASSERT_GE(records.size(), 3U);
    EXPECT_EQ(records[0], "INFO [app::core::log] - AppVersion: 2.3.3\r\n");
    EXPECT_EQ(records[1], "INFO [app] - about to crash\r\n");
    const std::string& crash = records[2];
    const std::string prefix = "ERROR [app::utils::log_panics] - " + c.head;
    EXPECT_EQ(crash.substr(0, prefix.size()), prefix) << crash;
    // One frame per line after the head, some in the helper's own code: each of those names its
    // function although the helper exports no symbols, the crash handler's local ones among them.
    EXPECT_NE(crash.find("\n  0: "), std::string::npos) << crash;
    EXPECT_NE(crash.find("log_crash_helper("), std::string::npos) << crash;
    EXPECT_EQ(crash.find("log_crash_helper(+"), std::string::npos) << crash;
    EXPECT_NE(crash.find("app::utils::log_panics::"), std::string::npos) << crash;
    const auto times = record_times(text);
    ASSERT_GE(times.size(), 3U);
    EXPECT_LE(times[2] - times[1], std::chrono::minutes(1)) << text;
    EXPECT_GE(times[2], times[1]) << text;
    if (c.args.front() == "task") {
      EXPECT_NE(crash.find("panicked at 'boom: 42'"), std::string::npos) << crash;
      ASSERT_EQ(records.size(), 4U);
      EXPECT_EQ(records[3], "INFO [app] - still running\r\n");
    } else {
      EXPECT_EQ(records.size(), 3U) << "one record per crash";
    }
  }
}

}  // namespace
}  // namespace app::utils::log_panics
