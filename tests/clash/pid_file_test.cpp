/*
 * Checks how a pid file left by an earlier run is read and when the process it names is killed.
 * Real processes are started, their ids are written to the file in various forms, and
 * kill_leftover_core is judged by its returned outcome, by whether the process ends and by what it
 * logs. Each process must have become the program under test before the call, since the decision
 * depends on what the process looks like at that moment.
 */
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

// The text must be a number as a whole: a leading plus is accepted, but blanks and line ends are
// not trimmed. 4294967295 is the largest value 32 bits hold, so one more is refused rather than
// wrapped to 0.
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
    // Drops the error text, so the table compares only whether a number was read and which one.
    EXPECT_EQ(parsed ? std::optional(*parsed) : std::nullopt, c.pid);
  }
}

// A process that runs until the test ends it.
class Running {
 public:
  // Throws when the process cannot be spawned, so that no test goes on with an empty child_.
  explicit Running(platform::Command command) {
    auto spawned = platform::spawn_process(command);
    if (!spawned) throw std::runtime_error(spawned.error());
    child_ = *spawned;
    // The callback keeps a pointer to this object and may run on another thread, which is why
    // ended_ is atomic.
    child_->watch([this](const platform::ProcessEvent& event) {
      if (event.kind == platform::ProcessEvent::Kind::Terminated) ended_ = true;
    });
  }
  // A copy would leave the callback pointing at the first object. Declaring these also keeps the
  // class from being moved.
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;
  // The result of the kill is ignored because the code under test may have ended the process
  // already. The wait lets the termination event arrive while ended_ still exists.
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

TEST(LeftoverCore, KillsACoreNamedByAWellFormedPidFile) {
  // In "script" mode the shell keeps running the script file. In "stay" mode it would hand over to
  // sleep, and the process would no longer look like a core.
  FakeCore core("script");
  FakeCore unrelated_core("script");  // another program called "core", elsewhere
  // A core that is a program of its own rather than a script, and a program that only sits in a
  // folder called "core".
  support::TempDir bin;
  const auto binary_core = bin.path() / "core";
  std::filesystem::copy_file("/bin/sleep", binary_core);
  std::filesystem::create_directory(bin.path() / "core.d");
  const auto in_core_folder = bin.path() / "core.d" / "sleeper";
  std::filesystem::copy_file("/bin/sleep", in_core_folder);
  auto& log = *runtime::logger("app::clash::core");
  const auto digits = [](std::uint32_t pid) { return std::to_string(pid); };
  // Right after the spawn a process may not yet carry its final name. The kernel ends the name in
  // comm with a line feed, hence the added "\n".
  const auto name_is = [](std::string name) {
    return [name](std::uint32_t pid) { return support::read_file("/proc/" + std::to_string(pid) + "/comm") == name + "\n"; };
  };
  // The script records its start as one of its first steps, so an entry means the shell is already
  // running it. The fake core is captured by reference and must outlive the case table.
  const auto started = [](const FakeCore& c) { return [&c](std::uint32_t) { return !c.starts().empty(); }; };
  struct Case {
    const char* name;
    platform::Command process;
    std::function<bool(std::uint32_t)> running;  // the process has become what the case looks at
    std::function<std::string(std::uint32_t)> content;
    // The program the call is told to look for. It need not be the one the process runs, as in
    // "another core".
    std::filesystem::path core_program;
    Leftover outcome;
  };
  const auto script_command = [](const FakeCore& c) { return c.launch().command().value(); };
  // Together the cases fix the rule: a process counts as a core by its own name or its program's
  // file name, even when the program lies elsewhere, but not by a folder name in its path. An id
  // with anything around its digits kills nothing, even if the process is a core.
  const std::vector<Case> cases{
      {"our script core", script_command(core), started(core), digits, core.program(), Leftover::Killed},
      {"our program core", {binary_core, {"600"}}, name_is("core"), digits, binary_core, Leftover::Killed},
      // The shipped launcher: an interpreter that renames itself "core".
      {"a core named by its process", {"/usr/bin/node", {"-e", "process.title = 'core'; setInterval(() => {}, 1e9)"}},
       name_is("core"), digits, core.program(), Leftover::Killed},
      {"another core", script_command(unrelated_core), started(unrelated_core), digits, core.program(),
       Leftover::Killed},
      {"line end", script_command(core), started(core), [](std::uint32_t pid) { return std::to_string(pid) + "\n"; },
       core.program(), Leftover::Unparsable},
      {"leading blank", script_command(core), started(core),
       [](std::uint32_t pid) { return " " + std::to_string(pid); }, core.program(), Leftover::Unparsable},
      {"letters", script_command(core), started(core), [](std::uint32_t) { return std::string("abc"); },
       core.program(), Leftover::Unparsable},
      {"unrelated program", {"/bin/sleep", {"600"}}, name_is("sleep"), digits, core.program(), Leftover::NotOurCore},
      {"a program in a folder called core", {in_core_folder, {"600"}}, name_is("sleeper"), digits, core.program(),
       Leftover::NotOurCore},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Running process(c.process);
    ASSERT_TRUE(support::eventually([&] { return c.running(process.pid()); }));
    support::write_file(core.pid_file(), c.content(process.pid()));
    EXPECT_EQ(kill_leftover_core(core.pid_file(), c.core_program, log), c.outcome);
    const bool killed = c.outcome == Leftover::Killed;
    // A killed process gets up to 2 s to end, and the wait returns as soon as it does. One that
    // must survive is watched for the full 300 ms, and the wait then gives false, which equals
    // killed.
    EXPECT_EQ(support::eventually([&] { return process.ended(); }, killed ? 2s : 300ms), killed);
    // Even after a kill the pid file stays; this call does not remove it.
    EXPECT_TRUE(std::filesystem::exists(core.pid_file()));
    // Without this, the next script case would find the old entry and go on before its own process
    // had started. Removing a file that is not there is no error.
    std::filesystem::remove(core.dir() / "starts");
    std::filesystem::remove(unrelated_core.dir() / "starts");
  }
}

TEST(LeftoverCore, WithoutAPidFileOrProcessNothingIsKilled) {
  FakeCore core;
  auto& log = *runtime::logger("app::clash::core");
  // The fake core has not been started and does not write a pid file itself, so none exists yet.
  EXPECT_EQ(kill_leftover_core(core.pid_file(), core.program(), log), Leftover::NoPidFile);
  // A process id that no process has (beyond the kernel's limit).
  support::write_file(core.pid_file(), "4194305");
  EXPECT_EQ(kill_leftover_core(core.pid_file(), core.program(), log), Leftover::NotRunning);
}

TEST(LeftoverCore, LogsEveryOutcome) {
  FakeCore core("script");
  support::LogCapture capture("app::clash::core");
  auto& log = *runtime::logger("app::clash::core");
  const auto file = core.pid_file().string();
  kill_leftover_core(core.pid_file(), core.program(), log);
  {
    // The inner block ends this process before the next one is started.
    Running process(core.launch().command().value());
    ASSERT_TRUE(support::eventually([&] { return !core.starts().empty(); }));
    support::write_file(core.pid_file(), std::to_string(process.pid()));
    kill_leftover_core(core.pid_file(), core.program(), log);
  }
  {
    Running process({"/bin/sleep", {"600"}});
    support::write_file(core.pid_file(), std::to_string(process.pid()));
    kill_leftover_core(core.pid_file(), core.program(), log);
    // The sleep process is still running, but only the id in the file counts, so the outcome
    // changes with the file's content.
    support::write_file(core.pid_file(), "4194305");
    kill_leftover_core(core.pid_file(), core.program(), log);
    support::write_file(core.pid_file(), "abc");
    kill_leftover_core(core.pid_file(), core.program(), log);
    // ElementsAre also fixes the number and order of lines: five calls, one line each. The check
    // stays inside the block because it needs the id of the sleep process.
    EXPECT_THAT(capture.lines(),
                ::testing::ElementsAre("info no core of an earlier run to end: " + file + " does not exist",
                                       "info kill old clash process",
                                       "info process " + std::to_string(process.pid()) + " named by " + file +
                                           " is not a core: left alone",
                                       "info the core of an earlier run (process 4194305) has ended already",
                                       "error invalid digit in process id \"abc\""));
  }
}

}  // namespace
}  // namespace app::clash
