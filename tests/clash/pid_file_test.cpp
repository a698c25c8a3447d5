#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "clash/fake_core.h"
#include "clash/pid_file.h"
#include "runtime/logger.h"
#include "support/eventually.h"
#include "support/log_capture.h"

namespace app::clash {
namespace {

using namespace std::chrono_literals;
using fixture::FakeCore;

TEST(PidFile, ParsesDigitsOnly) {
  struct Case {
    std::string text;
    std::optional<std::uint32_t> pid;
  };
  for (const auto& c : std::vector<Case>{{"123", 123},
                                         {"+123", 123},
                                         {"4294967295", 4294967295U},
                                         {"4294967296", std::nullopt},
                                         {"123\n", std::nullopt},
                                         {" 123", std::nullopt},
                                         {"-1", std::nullopt},
                                         {"+", std::nullopt},
                                         {"", std::nullopt},
                                         {"abc", std::nullopt}}) {
    SCOPED_TRACE(c.text);
    const auto parsed = parse_pid(c.text);
    EXPECT_EQ(parsed ? std::optional(*parsed) : std::nullopt, c.pid);
  }
}

// A process that runs until the test ends it.
class Running {
 public:
  explicit Running(platform::Command command) {
    auto spawned = platform::spawn_process(command);
    if (!spawned) throw std::runtime_error(spawned.error());
    child_ = *spawned;
    child_->watch([this](const platform::ProcessEvent& event) {
      if (event.kind == platform::ProcessEvent::Kind::Terminated) ended_ = true;
    });
  }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;
  ~Running() {
    (void)child_->kill();
    support::eventually([&] { return ended_.load(); });
  }
  std::uint32_t pid() const { return child_->pid(); }
  bool ended() const { return ended_; }

 private:
  std::shared_ptr<platform::Child> child_;
  std::atomic<bool> ended_{false};
};

TEST(LeftoverCore, KillsOnlyOurCoreNamedByAWellFormedPidFile) {
  FakeCore core("script");
  FakeCore unrelated_core("script");  // another program called "core", elsewhere
  // A core that is a program of its own rather than a script.
  support::TempDir bin;
  const auto binary_core = bin.path() / "core";
  std::filesystem::copy_file("/bin/sleep", binary_core);
  auto& log = *runtime::logger("app::clash::core");
  const auto digits = [](std::uint32_t pid) { return std::to_string(pid); };
  struct Case {
    const char* name;
    platform::Command process;
    const FakeCore* script;  // the script the process runs, if any
    std::function<std::string(std::uint32_t)> content;
    std::filesystem::path core_program;
    Leftover outcome;
  };
  const auto script_command = [](const FakeCore& c) { return c.launch().command().value(); };
  const std::vector<Case> cases{
      {"our script core", script_command(core), &core, digits, core.program(), Leftover::Killed},
      {"our program core", {binary_core, {"600"}}, nullptr, digits, binary_core, Leftover::Killed},
      {"line end", script_command(core), &core, [](std::uint32_t pid) { return std::to_string(pid) + "\n"; },
       core.program(), Leftover::Unparsable},
      {"leading blank", script_command(core), &core, [](std::uint32_t pid) { return " " + std::to_string(pid); },
       core.program(), Leftover::Unparsable},
      {"letters", script_command(core), &core, [](std::uint32_t) { return std::string("abc"); }, core.program(),
       Leftover::Unparsable},
      {"another core", script_command(unrelated_core), &unrelated_core, digits, core.program(), Leftover::NotOurCore},
      {"unrelated program", {"/bin/sleep", {"600"}}, nullptr, digits, core.program(), Leftover::NotOurCore},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Running process(c.process);
    if (c.script) {
      // Wait until the script runs (its interpreter has taken over).
      ASSERT_TRUE(support::eventually([&] { return !c.script->starts().empty(); }));
    } else {
      std::this_thread::sleep_for(50ms);
    }
    support::write_file(core.pid_file(), c.content(process.pid()));
    EXPECT_EQ(kill_leftover_core(core.pid_file(), c.core_program, log), c.outcome);
    const bool killed = c.outcome == Leftover::Killed;
    EXPECT_EQ(support::eventually([&] { return process.ended(); }, killed ? 2s : 300ms), killed);
    EXPECT_TRUE(std::filesystem::exists(core.pid_file()));
    std::filesystem::remove(core.dir() / "starts");
    std::filesystem::remove(unrelated_core.dir() / "starts");
  }
}

TEST(LeftoverCore, WithoutAPidFileOrProcessNothingHappens) {
  FakeCore core;
  support::LogCapture capture("app::clash::core");
  auto& log = *runtime::logger("app::clash::core");
  EXPECT_EQ(kill_leftover_core(core.pid_file(), core.program(), log), Leftover::NoPidFile);
  // A process id that no process has (beyond the kernel's limit).
  support::write_file(core.pid_file(), "4194305");
  EXPECT_EQ(kill_leftover_core(core.pid_file(), core.program(), log), Leftover::NotRunning);
  EXPECT_THAT(capture.lines(), ::testing::IsEmpty());
}

TEST(LeftoverCore, LogsTheKillAndTheParseFailure) {
  FakeCore core("script");
  support::LogCapture capture("app::clash::core");
  auto& log = *runtime::logger("app::clash::core");
  {
    Running process(core.launch().command().value());
    ASSERT_TRUE(support::eventually([&] { return !core.starts().empty(); }));
    support::write_file(core.pid_file(), std::to_string(process.pid()));
    kill_leftover_core(core.pid_file(), core.program(), log);
  }
  support::write_file(core.pid_file(), "abc");
  kill_leftover_core(core.pid_file(), core.program(), log);
  EXPECT_THAT(capture.lines(),
              ::testing::ElementsAre("info kill old clash process", "error invalid digit in process id \"abc\""));
}

}  // namespace
}  // namespace app::clash
