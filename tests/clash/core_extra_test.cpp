/*
 * Runs the extra core's manager against a scripted shell program and checks that it is brought
 * back, stopped for good and logged. The program starts and ends in its own time, so the tests
 * poll its record of starts, its pid file or the captured log instead of checking right after a
 * call. A manager that has had stop_at_exit called refuses further runs, so most tests create
 * their own manager.
 */
#include "clash/core_extra.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "clash/fake_core.h"
#include "support/eventually.h"
#include "support/log_capture.h"

namespace app::clash {
namespace {

using namespace std::chrono_literals;
using support::eventually;
using fixture::FakeCore;
using ::testing::Contains;

TEST(CoreExtraManager, BringsTheCoreBackAfterEveryEnd) {
  FakeCore core("exit");
  auto manager = CoreExtraManager::create(core.launch());
  ASSERT_TRUE(manager->run_core().has_value());
  // The first start comes from run_core; the two after it show that recovery repeats rather than
  // happening once.
  EXPECT_TRUE(eventually([&] { return core.starts().size() >= 3; }));
  core.set_mode("stay");
  // The script reads its mode while starting, so a run already under way may still end after the
  // switch. The list is therefore read afresh on each poll until the newest start is alive and the
  // pid file names it.
  ASSERT_TRUE(eventually([&] {
    const auto starts = core.starts();
    return fixture::process_alive(starts.back()) &&
           support::read_file(core.pid_file()) == std::to_string(starts.back());
  }));
}

TEST(CoreExtraManager, StopAtExitEndsItForGood) {
  FakeCore core;
  auto manager = CoreExtraManager::create(core.launch());
  ASSERT_TRUE(manager->run_core().has_value());
  ASSERT_TRUE(eventually([&] { return core.starts().size() == 1; }));
  const auto pid = core.starts().front();
  manager->stop_at_exit();
  EXPECT_TRUE(eventually([&] { return !fixture::process_alive(pid); }));
  EXPECT_FALSE(std::filesystem::exists(core.pid_file()));
  // Longer than the 300 ms recovery delay launch() uses by default, so an unwanted recovery would
  // have recorded a second start by now.
  std::this_thread::sleep_for(700ms);
  EXPECT_EQ(core.starts().size(), 1U);
  EXPECT_FALSE(manager->run_core().has_value());
}

TEST(CoreExtraManager, LogsOnlyTheCoresErrorLinesAsErrors) {
  support::LogCapture log("app::clash::core_extra");
  FakeCore core("exit");
  // The long recovery delay keeps a second run of the script from adding lines while those of the
  // first are checked.
  auto manager = CoreExtraManager::create(core.launch(5s));
  ASSERT_TRUE(manager->run_core().has_value());
  ASSERT_TRUE(eventually([&] {
    const auto lines = log.lines();
    return std::find(lines.begin(), lines.end(), "info clash extra core terminated") != lines.end();
  }));
  const auto lines = log.lines();
  EXPECT_THAT(lines, Contains("info [clash extra]: level=info msg=\"core started\""));
  EXPECT_THAT(lines, Contains("error [clash extra]: ERR something failed"));
  // The script prints "stack of a crash" and the nine-byte prefix cut removes "stack of ". A line
  // on standard output that states no level is logged as info, while one on standard error is
  // logged as an error.
  EXPECT_THAT(lines, Contains("info [clash extra]: a crash"));
  EXPECT_THAT(lines, Contains("error [clash extra]: to stderr"));
}

TEST(CoreExtraManager, StartUpTaskStartsTheCoreEvenWhenTheFirstConfigFails) {
  support::LogCapture log("app::clash::core_extra");
  FakeCore core;
  CoreExtraManager::kill_old_core(core.launch(), [] { return std::expected<void, std::string>(std::unexpected("no config")); });
  EXPECT_TRUE(eventually([&] { return core.starts().size() == 1; }));
  EXPECT_THAT(log.lines(), Contains("error no config"));
  // The start-up task runs the core on the global manager, which outlives this test, so it has to
  // be stopped before the fake core's folder goes away.
  CoreExtraManager::global().stop_at_exit();
}

}  // namespace
}  // namespace app::clash
