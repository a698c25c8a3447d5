#include "clash/core.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>

#include <signal.h>

#include "clash/fake_core.h"
#include "support/eventually.h"
#include "support/log_capture.h"

namespace app::clash {
namespace {

using namespace std::chrono_literals;
using support::eventually;
using fixture::FakeCore;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Records what the core-state listeners hear.
class Heard {
 public:
  CoreStateListener listener() {
    return [this](bool started) {
      const std::lock_guard lock(mutex_);
      flags_.push_back(started);
    };
  }
  std::vector<bool> flags() {
    const std::lock_guard lock(mutex_);
    return flags_;
  }
  bool wait_for(std::size_t count, std::chrono::milliseconds limit = 5s) {
    return eventually([&] { return flags().size() >= count; }, limit);
  }

 private:
  std::mutex mutex_;
  std::vector<bool> flags_;
};

struct Fixture {
  explicit Fixture(std::string mode = "stay") : core(std::move(mode)), manager(CoreManager::create(core.launch())) {
    manager->add_listener(heard.listener());
  }
  bool running() { return manager->is_running().value_or(false); }

  FakeCore core;
  Heard heard;
  std::shared_ptr<CoreManager> manager;
};

TEST(CoreManager, StartRunsTheCoreOnceAndAnnouncesIt) {
  Fixture f;
  ASSERT_TRUE(f.manager->start().has_value());
  ASSERT_TRUE(f.manager->start().has_value());  // already wanted: nothing more
  EXPECT_TRUE(eventually([&] { return f.core.starts().size() == 1; }));
  EXPECT_EQ(f.core.starts().size(), 1U);
  EXPECT_THAT(f.heard.flags(), ElementsAre(true));
  EXPECT_TRUE(f.running());
  // The pid file holds the child's id in digits, nothing else.
  EXPECT_EQ(support::read_file(f.core.pid_file()), std::to_string(f.core.starts().front()));
}

TEST(CoreManager, StopEndsTheCoreAndRemovesItsPidFile) {
  Fixture f;
  ASSERT_TRUE(f.manager->start().has_value());
  ASSERT_TRUE(eventually([&] { return f.core.starts().size() == 1; }));
  const auto pid = f.core.starts().front();
  f.manager->stop();
  EXPECT_THAT(f.heard.flags(), ElementsAre(true, false));
  EXPECT_FALSE(f.running());
  EXPECT_TRUE(eventually([&] { return !fixture::process_alive(pid); }));
  EXPECT_FALSE(std::filesystem::exists(f.core.pid_file()));
  // The killed child's end must not bring it back.
  std::this_thread::sleep_for(600ms);
  EXPECT_EQ(f.core.starts().size(), 1U);
  EXPECT_THAT(f.heard.flags(), ElementsAre(true, false));
}

TEST(CoreManager, StopAndRestartWithoutACoreDoNothing) {
  Fixture f;
  f.manager->stop();
  ASSERT_TRUE(f.manager->restart_if_running().has_value());
  std::this_thread::sleep_for(100ms);
  EXPECT_THAT(f.heard.flags(), IsEmpty());
  EXPECT_TRUE(f.core.starts().empty());
}

TEST(CoreManager, RestartReplacesTheCoreAndIgnoresTheOldOnesEnd) {
  Fixture f;
  ASSERT_TRUE(f.manager->start().has_value());
  ASSERT_TRUE(eventually([&] { return f.core.starts().size() == 1; }));
  ASSERT_TRUE(f.manager->restart_if_running().has_value());
  ASSERT_TRUE(eventually([&] { return f.core.starts().size() == 2; }));
  const auto old_pid = f.core.starts()[0];
  const auto new_pid = f.core.starts()[1];
  ASSERT_TRUE(eventually([&] { return !fixture::process_alive(old_pid); }));
  std::this_thread::sleep_for(600ms);  // the old child's end has been handled by now
  EXPECT_THAT(f.heard.flags(), ElementsAre(true, false, true));
  EXPECT_TRUE(f.running());
  EXPECT_TRUE(fixture::process_alive(new_pid));
  EXPECT_EQ(support::read_file(f.core.pid_file()), std::to_string(new_pid));
}

TEST(CoreManager, ACoreThatEndsAtOnceIsRecoveredNotCountedAsRunning) {
  Fixture f("exit");
  ASSERT_TRUE(f.manager->start().has_value());
  ASSERT_TRUE(f.heard.wait_for(2));
  EXPECT_THAT(f.heard.flags(), ElementsAre(true, false));
  EXPECT_FALSE(f.running());
  f.core.set_mode("stay");
  ASSERT_TRUE(f.heard.wait_for(3));
  EXPECT_THAT(f.heard.flags(), ElementsAre(true, false, true));
  EXPECT_TRUE(f.running());
  EXPECT_TRUE(eventually([&] { return f.core.starts().size() == 2; }));
}

TEST(CoreManager, ACoreThatCannotStartIsRetriedUntilStop) {
  Fixture f("exit");
  ASSERT_TRUE(f.manager->start().has_value());
  ASSERT_TRUE(f.heard.wait_for(2));
  f.core.uninstall();
  std::this_thread::sleep_for(1s);  // a few failed recoveries
  EXPECT_THAT(f.heard.flags(), ElementsAre(true, false));
  f.core.set_mode("stay");
  f.core.install();
  ASSERT_TRUE(f.heard.wait_for(3));
  EXPECT_TRUE(f.running());
  f.manager->stop();
  EXPECT_THAT(f.heard.flags(), ElementsAre(true, false, true, false));
}

TEST(CoreManager, StopCancelsAPendingRecovery) {
  Fixture f("exit");
  ASSERT_TRUE(f.manager->start().has_value());
  ASSERT_TRUE(f.heard.wait_for(2));
  f.manager->stop();
  f.core.set_mode("stay");
  std::this_thread::sleep_for(800ms);
  EXPECT_EQ(f.core.starts().size(), 1U);
  EXPECT_THAT(f.heard.flags(), ElementsAre(true, false));
}

TEST(CoreManager, AMissingProgramFailsTheStartAndLeavesItStopped) {
  Fixture f;
  f.core.uninstall();
  const auto started = f.manager->start();
  ASSERT_FALSE(started.has_value());
  EXPECT_EQ(started.error(), "failed to start \"" + f.core.program().string() + "\": No such file or directory");
  EXPECT_FALSE(f.running());
  // Still stopped: a second start tries again rather than claiming success.
  EXPECT_FALSE(f.manager->start().has_value());
  EXPECT_THAT(f.heard.flags(), IsEmpty());
}

TEST(CoreManager, ListenersAreCalledInTheOrderTheyWereAdded) {
  Fixture f;
  std::mutex mutex;
  std::vector<std::string> calls;
  for (const auto* name : {"traffic", "sysproxy", "bridge"}) {
    f.manager->add_listener([&, name](bool started) {
      const std::lock_guard lock(mutex);
      calls.push_back(std::string(name) + (started ? "+" : "-"));
    });
  }
  ASSERT_TRUE(f.manager->start().has_value());
  f.manager->stop();
  EXPECT_THAT(calls, ElementsAre("traffic+", "sysproxy+", "bridge+", "traffic-", "sysproxy-", "bridge-"));
}

// What the end listeners hear, as text.
struct Ends {
  explicit Ends(CoreManager& manager) {
    manager.add_end_listener([this](CoreEnd end) {
      const std::lock_guard lock(mutex);
      heard.push_back(end == CoreEnd::recovering ? "recovering" : "failed");
    });
  }
  std::vector<std::string> list() {
    const std::lock_guard lock(mutex);
    return heard;
  }
  std::mutex mutex;
  std::vector<std::string> heard;
};

TEST(CoreManager, TellsOfAnEndWhileWantedAndOfACoreThatCannotBeBroughtBack) {
  // A recovery delay far longer than a failing start takes, so "ended at once" is certain.
  FakeCore core("exit");
  auto manager = CoreManager::create(core.launch(2s));
  Ends ends(*manager);
  ASSERT_TRUE(manager->start().has_value());
  // The core the user started ended: it is brought back; the one brought back ends at once too.
  ASSERT_TRUE(eventually([&] { return ends.list().size() >= 2; }));
  EXPECT_THAT(ends.list(), ElementsAre("recovering", "failed"));
  manager->stop();
  // A recovery that cannot even start the program fails as well; a stop ends the retries quietly.
  Fixture missing("exit");
  Ends missing_ends(*missing.manager);
  ASSERT_TRUE(missing.manager->start().has_value());
  ASSERT_TRUE(missing.heard.wait_for(2));
  missing.core.uninstall();
  ASSERT_TRUE(eventually([&] { return missing_ends.list().size() >= 2; }));
  EXPECT_THAT(missing_ends.list(), Contains("failed"));
  missing.manager->stop();
  const auto after_stop = missing_ends.list().size();
  std::this_thread::sleep_for(800ms);
  EXPECT_EQ(missing_ends.list().size(), after_stop);
}

TEST(CoreManager, ACoreBroughtBackThatRanItsDelayEndsAsRecoveringAgain) {
  Fixture f;
  Ends ends(*f.manager);
  ASSERT_TRUE(f.manager->start().has_value());
  ASSERT_TRUE(eventually([&] { return f.core.starts().size() == 1; }));
  ::kill(static_cast<pid_t>(f.core.starts().front()), SIGKILL);
  ASSERT_TRUE(eventually([&] { return f.core.starts().size() == 2 && f.running(); }));
  std::this_thread::sleep_for(400ms);  // longer than the fixture's recovery delay of 300 ms
  ::kill(static_cast<pid_t>(f.core.starts().back()), SIGKILL);
  ASSERT_TRUE(eventually([&] { return f.core.starts().size() == 3 && f.running(); }));
  EXPECT_THAT(ends.list(), ElementsAre("recovering", "recovering"));
  // A stop is no unexpected end.
  f.manager->stop();
  EXPECT_THAT(ends.list(), ElementsAre("recovering", "recovering"));
}

// The core reads a file written before each of its starts, whatever a start is.
TEST(CoreManager, EveryStartWritesTheCoresFileFirstAndAFailedWriteStartsNothing) {
  FakeCore core;
  std::atomic<int> written = 0;
  std::atomic<bool> fail = false;
  auto launch = core.launch();
  launch.prepare = [&]() -> std::expected<void, std::string> {
    if (fail) return std::unexpected(std::string("no configuration was put in force for the core yet"));
    ++written;
    return {};
  };
  auto manager = CoreManager::create(launch);
  Ends ends(*manager);
  ASSERT_TRUE(manager->start().has_value());
  ASSERT_TRUE(eventually([&] { return core.starts().size() == 1; }));
  ASSERT_TRUE(manager->restart_if_running().has_value());
  ASSERT_TRUE(eventually([&] { return core.starts().size() == 2; }));
  ::kill(static_cast<pid_t>(core.starts().back()), SIGKILL);
  ASSERT_TRUE(eventually([&] { return core.starts().size() == 3 && manager->is_running().value_or(false); }));
  EXPECT_EQ(written.load(), 3);

  // A recovery whose file cannot be written starts nothing and says the core cannot come back.
  fail = true;
  ::kill(static_cast<pid_t>(core.starts().back()), SIGKILL);
  ASSERT_TRUE(eventually([&] {
    const auto heard = ends.list();
    return !heard.empty() && heard.back() == "failed";
  }));
  manager->stop();
  const auto refused = manager->start();
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "no configuration was put in force for the core yet");
  EXPECT_EQ(core.starts().size(), 3U);
  EXPECT_FALSE(manager->is_running().value_or(true));
}

// What a page that loads again is told: whether the connection is on, and whether its core runs.
TEST(CoreManager, StateTellsWhetherTheCoreIsWantedAndRuns) {
  const auto state = [](CoreManager& manager) {
    const auto read = manager.state();
    return read ? std::pair{read->wanted, read->running} : std::pair{false, false};
  };
  FakeCore core;
  // Brought back only after the test looked: the state in between is certain.
  auto manager = CoreManager::create(core.launch(30s));
  Heard heard;
  manager->add_listener(heard.listener());
  EXPECT_EQ(state(*manager), std::pair(false, false));
  ASSERT_TRUE(manager->start().has_value());
  EXPECT_EQ(state(*manager), std::pair(true, true));
  // The core ended by itself and is being brought back: wanted, not running.
  ASSERT_TRUE(eventually([&] { return core.starts().size() == 1; }));
  ::kill(static_cast<pid_t>(core.starts().front()), SIGKILL);
  ASSERT_TRUE(heard.wait_for(2));
  EXPECT_EQ(state(*manager), std::pair(true, false));
  manager->stop();
  EXPECT_EQ(state(*manager), std::pair(false, false));
}

TEST(CoreManager, RelaysTheCoresOutputToTheLog) {
  support::LogCapture log("app::clash::core");
  Fixture f("exit");
  ASSERT_TRUE(f.manager->start().has_value());
  ASSERT_TRUE(f.heard.wait_for(2));
  f.manager->stop();
  const auto lines = log.lines();
  // Each line at the level it states; one that states none is taken for an error.
  EXPECT_THAT(lines, Contains("info [clash]: level=info msg=\"core started\""));
  EXPECT_THAT(lines, Contains("error [clash]: ERR something failed"));
  EXPECT_THAT(lines, Contains("error [clash]: a crash"));
  EXPECT_THAT(lines, Contains("error [clash]: to stderr"));
  EXPECT_THAT(lines, Contains("info clash core terminated"));
}

}  // namespace
}  // namespace app::clash
