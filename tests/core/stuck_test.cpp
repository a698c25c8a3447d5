// The stuck watchdog with a main thread that runs its posts, one that refuses
// them and one that accepts them and never runs them.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/eventually.h"
#include "support/log_capture.h"
#include "core/stuck.h"
#include "support/queued_main_thread.h"

#ifdef MORVANE_TEST_HOOKS
#include "core/test_hooks/block_main_thread.h"
#endif

namespace app::core {
namespace {

using namespace std::chrono_literals;
using support::LogCapture;
using support::QueuedMainThread;
using support::eventually;

constexpr std::string_view exit_line = "error Detected run_on_main_thread error, app will exist. ";


struct Watched {
  std::shared_ptr<QueuedMainThread> main_thread = std::make_shared<QueuedMainThread>();
  std::atomic<int> posts = 0;
  std::atomic<int> exits = 0;
  std::shared_ptr<StuckWatchdog> watchdog;

  explicit Watched(std::chrono::milliseconds period) {
    watchdog = StuckWatchdog::create({
        .post =
            [this](runtime::MainAction action) {
              ++posts;
              return main_thread->post(std::move(action));
            },
        .exit = [this] { ++exits; },
        .period = period,
    });
  }
};

TEST(StuckWatchdog, AnAliveMainThreadGetsOnePostAPeriodAndNothingIsLogged) {
  LogCapture log("app::core::stuck");
  // A period long enough that a busy machine's delays in waking this thread stay well inside the
  // counter's five periods of slack.
  constexpr auto period = 100ms;
  Watched watched(period);
  watched.watchdog->arm();
  const auto until = std::chrono::steady_clock::now() + 20 * period;
  while (std::chrono::steady_clock::now() < until) {
    watched.main_thread->run_pending();
    std::this_thread::sleep_for(2ms);
  }
  EXPECT_GE(watched.posts, 5);
  EXPECT_LE(watched.posts, 21);
  EXPECT_EQ(watched.exits, 0);
  EXPECT_TRUE(log.lines().empty());
}

TEST(StuckWatchdog, ARefusedPostLogsOneLineAndLeavesOnce) {
  LogCapture log("app::core::stuck");
  Watched watched(20ms);
  watched.main_thread->refuse_posts(true);
  watched.watchdog->arm();
  ASSERT_TRUE(eventually([&] { return watched.exits == 1; }));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(watched.exits, 1);
  EXPECT_EQ(log.lines(), std::vector<std::string>{std::string(exit_line) + "main loop closed"});
}

TEST(StuckWatchdog, PostsThatNeverRunLeaveOnceAfterTheCounterRunsOut) {
  LogCapture log("app::core::stuck");
  Watched watched(20ms);
  // Closing the window twice starts one task: two would each leave.
  watched.watchdog->arm();
  watched.watchdog->arm();
  const auto armed = std::chrono::steady_clock::now();
  ASSERT_TRUE(eventually([&] { return watched.exits >= 1; }));
  EXPECT_GE(std::chrono::steady_clock::now() - armed, 5 * 20ms);
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(watched.exits, 1);
  // One waiting post is enough; a stuck loop does not pile them up.
  EXPECT_EQ(watched.main_thread->pending(), 1U);
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1U);
  EXPECT_TRUE(lines[0].starts_with(exit_line)) << lines[0];
}

TEST(StuckWatchdog, AMainThreadThatCatchesUpInTimeKeepsTheProcess) {
  // Periods long enough that a busy machine's delays in waking this thread stay inside the
  // counter's slack: three periods of it.
  constexpr auto period = 400ms;
  Watched watched(period);
  watched.watchdog->arm();
  for (int round = 0; round < 4; ++round) {
    // Busy for two periods, well inside the five the counter allows.
    std::this_thread::sleep_for(2 * period);
    watched.main_thread->run_pending();
  }
  EXPECT_EQ(watched.exits, 0);
  EXPECT_TRUE(watched.watchdog->running());
}

#ifdef MORVANE_TEST_HOOKS
TEST(StuckWatchdog, TheTestTriggerBlocksTheMainThreadAndTheGlobalWatchdogLeaves) {
  auto main_thread = std::make_shared<QueuedMainThread>();
  runtime::install_main_thread(main_thread);
  // Static: the process-wide watchdog outlives the test's frame.
  static std::atomic<int> exits = 0;
  set_stuck_exit_action([] { ++exits; });
  test_hooks::install_block_main_thread_trigger();

  // The test's main thread: it runs posts until the trigger's action blocks it for good.
  std::thread([main_thread] {
    for (;;) {
      main_thread->run_pending();
      std::this_thread::sleep_for(5ms);
    }
  }).detach();
  arm_stuck_watchdog();
  std::this_thread::sleep_for(2500ms);
  EXPECT_EQ(exits, 0);

  std::raise(test_hooks::block_main_thread_signal);
  ASSERT_TRUE(eventually([&] { return exits == 1; }));
}
#endif

}  // namespace
}  // namespace app::core
