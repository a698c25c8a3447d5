/*
 * Runs real shell scripts as children and checks what is reported about them: their output line by
 * line, how they ended and what they inherited. Events of a watched child arrive on another thread
 * than the test's, so Recorder gathers them under a lock and a test waits for the event it needs
 * before it looks at the rest. start spawns and watches in one step. Later tests cover the
 * children still alive, their end along with the parent, and run_and_collect, which gathers output
 * and status without a handler.
 */
#include "platform/process.h"

#include <signal.h>
#include <fcntl.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/allocator.h"
#include "support/eventually.h"
#include "support/scoped_env.h"

namespace app::platform {
namespace {

using namespace std::chrono_literals;
using Kind = ProcessEvent::Kind;
using ::testing::HasSubstr;

// The script travels as a single argument of sh -c, so it needs no quoting beyond that of the C++
// literal.
Command shell(std::string script) { return {"/bin/sh", {"-c", std::move(script)}}; }

// Records every event of one child and lets the test wait for a condition.
class Recorder {
 public:
  // The handler refers to this Recorder, which must therefore outlive the child's last event.
  // Tests declare it before the child and wait for the termination.
  ProcessEventHandler handler() {
    return [this](const ProcessEvent& event) {
      const std::lock_guard lock(mutex_);
      events_.push_back(event);
      changed_.notify_all();
    };
  }

  // Waits until an event satisfies want; false when limit passes first.
  template <class Want>
  bool wait_for(Want want, std::chrono::milliseconds limit = 10s) {
    std::unique_lock lock(mutex_);
    // The predicate goes through all events recorded so far, so one that arrived before the call
    // counts too and cannot be missed.
    return changed_.wait_for(lock, limit, [&] {
      for (const auto& e : events_) {
        if (want(e)) return true;
      }
      return false;
    });
  }
  bool wait_terminated(std::chrono::milliseconds limit = 10s) {
    return wait_for([](const ProcessEvent& e) { return e.kind == Kind::Terminated; }, limit);
  }

  // Returns a copy taken under the lock, so the caller can walk through it while further events
  // arrive.
  std::vector<ProcessEvent> events() {
    const std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<std::string> texts(Kind kind) {
    std::vector<std::string> result;
    for (const auto& e : events()) {
      if (e.kind == kind) result.push_back(e.text);
    }
    return result;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<ProcessEvent> events_;
};

std::shared_ptr<Child> start(const Command& command, Recorder& recorder) {
  auto child = spawn_process(command);
  // A failed spawn is recorded as a test failure with its text, and the caller gets a null handle.
  if (!child) {
    ADD_FAILURE() << child.error();
    return nullptr;
  }
  (*child)->watch(recorder.handler());
  return *child;
}

TEST(Process, DeliversLinesInOrderThenExactlyOneTermination) {
  Recorder recorder;
  auto child = start(shell("i=0; while [ $i -lt 300 ]; do echo out$i; echo err$i >&2; i=$((i+1)); done; exit 3"),
                     recorder);
  ASSERT_TRUE(recorder.wait_terminated());
  std::this_thread::sleep_for(100ms);  // nothing may follow the termination
  const auto events = recorder.events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().kind, Kind::Terminated);
  EXPECT_EQ(events.back().status.code, 3);
  EXPECT_EQ(std::count_if(events.begin(), events.end(), [](const auto& e) { return e.kind == Kind::Terminated; }), 1);
  std::vector<std::string> out;
  std::vector<std::string> err;
  for (int i = 0; i < 300; ++i) {
    out.push_back("out" + std::to_string(i));
    err.push_back("err" + std::to_string(i));
  }
  // The two streams are separate pipes, so order is checked within each one and not between them.
  EXPECT_EQ(recorder.texts(Kind::Stdout), out);
  EXPECT_EQ(recorder.texts(Kind::Stderr), err);
}

// Exactly one of code and signal is set: an exit gives a code, a deadly signal gives its number
// and no code. In the script $$ is the shell's own pid, so the shell ends itself.
TEST(Process, ReportsHowTheChildEnded) {
  struct Case {
    const char* script;
    std::optional<int> code;
    std::optional<int> signal;
  };
  for (const auto& c : std::vector<Case>{{"exit 0", 0, std::nullopt},
                                         {"exit 7", 7, std::nullopt},
                                         {"kill -TERM $$", std::nullopt, SIGTERM}}) {
    SCOPED_TRACE(c.script);
    Recorder recorder;
    auto child = start(shell(c.script), recorder);
    ASSERT_TRUE(recorder.wait_terminated());
    const auto status = recorder.events().back().status;
    EXPECT_EQ(status.code, c.code);
    EXPECT_EQ(status.signal, c.signal);
  }
}

// The empty line between "b" and "last" is kept, and "last" is delivered although no newline
// follows it.
TEST(Process, SplitsOutputIntoLinesKeepingCarriageReturns) {
  Recorder recorder;
  auto child = start(shell("printf 'a\\r\\nb\\n\\nlast'"), recorder);
  ASSERT_TRUE(recorder.wait_terminated());
  EXPECT_EQ(recorder.texts(Kind::Stdout), (std::vector<std::string>{"a\r", "b", "", "last"}));
}

// 1048576 is 1024 * 1024. Were the splitter's limit lower, the line would arrive in pieces and the
// count of 2 would not hold.
TEST(Process, DeliversAOneMegabyteLineWhole) {
  Recorder recorder;
  auto child = start(shell("head -c 1048576 /dev/zero | tr '\\0' x; echo; echo after"), recorder);
  ASSERT_TRUE(recorder.wait_terminated());
  const auto lines = recorder.texts(Kind::Stdout);
  ASSERT_EQ(lines.size(), 2U);
  EXPECT_EQ(lines[0], std::string(1048576, 'x'));
  EXPECT_EQ(lines[1], "after");
}

// Octal 377 is the byte 0xFF, which does not occur in UTF-8. The bad line is replaced by one Error
// event, and the lines around it still arrive.
TEST(Process, TurnsALineThatIsNotUtf8IntoAnError) {
  Recorder recorder;
  auto child = start(shell("printf 'ok\\n\\377bad\\nfine\\n'"), recorder);
  ASSERT_TRUE(recorder.wait_terminated());
  EXPECT_EQ(recorder.texts(Kind::Stdout), (std::vector<std::string>{"ok", "fine"}));
  EXPECT_EQ(recorder.texts(Kind::Error), (std::vector<std::string>{"a line of standard output is not valid UTF-8"}));
}

// The background sleep inherits the shell's output pipe and keeps it open for 4 seconds. Waiting
// for the end of the pipe would overrun the 3 second limit, so the termination has to follow the
// child's own exit.
TEST(Process, EndsWithoutWaitingForAGrandchildThatHoldsThePipes) {
  Recorder recorder;
  const auto started = std::chrono::steady_clock::now();
  auto child = start(shell("sleep 4 & echo parent done"), recorder);
  ASSERT_TRUE(recorder.wait_terminated(3s));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
  EXPECT_EQ(recorder.texts(Kind::Stdout), (std::vector<std::string>{"parent done"}));
  EXPECT_EQ(recorder.events().back().status.code, 0);
}

TEST(Process, KillEndsTheChildAndAnEndedChildCountsAsKilled) {
  Recorder recorder;
  // exec makes sleep take over the shell's pid, so the kill hits it directly. The "ready" line
  // shows that the script is running before that.
  auto child = start(shell("echo ready; exec sleep 30"), recorder);
  ASSERT_TRUE(recorder.wait_for([](const ProcessEvent& e) { return e.text == "ready"; }));
  ASSERT_TRUE(child->kill().has_value());
  ASSERT_TRUE(recorder.wait_terminated(5s));
  EXPECT_EQ(recorder.events().back().status.signal, SIGKILL);
  // The child has already ended here, and a repeated kill still reports success.
  EXPECT_TRUE(child->kill().has_value());
}

// A program that cannot be executed is reported by spawn_process itself, with the path and the
// system's reason, so there is no child to watch.
TEST(Process, SpawnFailureIsAnErrorText) {
  const auto child = spawn_process({"/nonexistent/core", {"-d", "x"}});
  ASSERT_FALSE(child.has_value());
  EXPECT_EQ(child.error(), "failed to start \"/nonexistent/core\": No such file or directory");
}

TEST(Process, ChildStartsCleanWhateverTheParentInherited) {
  // A blocked and an ignored signal, and a descriptor without close-on-exec,
  // must not reach the child; its stdin is empty.
  sigset_t block;
  sigemptyset(&block);
  sigaddset(&block, SIGUSR1);
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &block, &previous);
  const auto old_handler = signal(SIGUSR2, SIG_IGN);
  // Opened without O_CLOEXEC, so a plain fork and exec would pass it on.
  const int leaked = ::open("/dev/null", O_RDONLY);

  Recorder recorder;
  // Four lines are expected: the blocked mask, the ignored mask, the open descriptors and the
  // closing text. cat adds nothing and ends at once only if stdin is empty.
  auto child = start(shell("grep -E '^Sig(Blk|Ign)' /proc/self/status; ls /proc/self/fd | sort -n | tr '\\n' ' '; echo; "
                           "cat; echo stdin ended"),
                     recorder);

  ::close(leaked);
  // Put back before the first ASSERT, which returns from the test when it fails and would leave
  // the changed signals to later tests.
  signal(SIGUSR2, old_handler);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);

  ASSERT_TRUE(recorder.wait_terminated());
  const auto lines = recorder.texts(Kind::Stdout);
  ASSERT_EQ(lines.size(), 4U);
  EXPECT_EQ(lines[0], "SigBlk:\t0000000000000000");
  // The C library keeps its own two real-time signals ignored; SIGUSR2 must be back to default.
  const auto ignored = std::stoull(lines[1].substr(lines[1].find('\t') + 1), nullptr, 16);
  // The mask is hexadecimal, with signal n at bit n - 1. Where SIGUSR2 is 12, as on x86 Linux, the
  // bit tested is 0x800.
  EXPECT_EQ(ignored & (1ULL << (SIGUSR2 - 1)), 0U) << lines[1];
  EXPECT_EQ(lines[2], "0 1 2 3 ");  // 3 is the listing's own handle
  EXPECT_EQ(lines[3], "stdin ended");
}

// The client's heap count reaches the web engine's processes through the environment, but
// not the programs the client starts; a count the user set reaches everything.
TEST(Process, ProgramsGetTheUsersHeapCountNotTheOneAddedForTheEngine) {
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer's allocator takes the C library's place and refuses its settings.
  constexpr bool settings_apply = false;
#else
  constexpr bool settings_apply = true;
#endif
  struct Case {
    std::optional<std::string> users;
    std::string in_client;
    std::string in_program;
  };
  // With the user's 4, client and program both see 4. With none set, the client sees the added 1
  // and the program sees no variable at all.
  for (const auto& c : std::vector<Case>{{"4", "4", "4"}, {std::nullopt, "1", "unset"}}) {
    SCOPED_TRACE(c.users.value_or("unset"));
    support::ScopedEnv env;
    env.set(allocator::arena_count_variable, c.users);
    // Only the returned value differs under AddressSanitizer; the environment is expected to be
    // the same in both builds.
    EXPECT_EQ(allocator::apply_client_settings(), settings_apply);
    const char* in_client = std::getenv(allocator::arena_count_variable);
    EXPECT_EQ(in_client ? std::string(in_client) : "unset", c.in_client);

    Recorder recorder;
    // The second line is printed only if HOME is set and not empty, which shows that the rest of
    // the environment still reaches the program.
    auto child = start(shell("echo ${MALLOC_ARENA_MAX:-unset}; echo ${HOME:+home kept}"), recorder);
    ASSERT_TRUE(recorder.wait_terminated());
    EXPECT_THAT(recorder.texts(Kind::Stdout), testing::ElementsAre(c.in_program, "home kept"));
  }
}

TEST(ChildRegistry, KillAllEndsEveryLiveChild) {
  Recorder first;
  Recorder second;
  auto a = start(shell("exec sleep 30"), first);
  auto b = start(shell("exec sleep 30"), second);
  // Looked up one by one instead of counted, so a child left over from elsewhere does not disturb
  // the result.
  const auto live = live_children();
  EXPECT_NE(std::find(live.begin(), live.end(), a), live.end());
  EXPECT_NE(std::find(live.begin(), live.end(), b), live.end());

  kill_all_children();
  ASSERT_TRUE(first.wait_terminated(5s));
  ASSERT_TRUE(second.wait_terminated(5s));
  // A child leaves the list once it has ended, even though the test still holds its handle.
  const auto after = live_children();
  EXPECT_EQ(std::find(after.begin(), after.end(), a), after.end());
  EXPECT_EQ(std::find(after.begin(), after.end(), b), after.end());
}

TEST(ChildRegistry, AChildNobodyWatchesDiesWithItsHandle) {
  auto child = spawn_process(shell("exec sleep 30"));
  ASSERT_TRUE(child.has_value());
  const auto pid = static_cast<pid_t>((*child)->pid());
  child->reset();
  // Signal 0 only asks whether the pid exists, and a zombie would still answer. There is no
  // waiting here, so dropping the last handle must kill and reap before it returns.
  EXPECT_EQ(::kill(pid, 0), -1);  // killed and reaped
}

// Whether the process has ended: no longer listed, or a zombie its new parent has not reaped.
bool ended(const std::string& pid) {
  std::ifstream stat("/proc/" + pid + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  // The state letter follows the name in parentheses: in "1234 (sleep) S 1" the match is at 11 and
  // the letter at 13. Z is a zombie, X a dead process.
  const auto state = line.find(") ");
  return state == std::string::npos || line[state + 2] == 'Z' || line[state + 2] == 'X';
}

TEST(ChildRegistry, AToolMayReturnFromMainWhileItWatchesAChild) {
  const auto tool = run_and_collect({EXIT_WHILE_WATCHING, {}}, 10s);
  ASSERT_TRUE(tool.has_value()) << tool.error();
  ASSERT_EQ(tool->stdout_lines.size(), 1U);
  EXPECT_EQ(tool->status.code, 0) << "signal " << tool->status.signal.value_or(0);
  // Any complaint printed while the tool tears down its statics would show up here.
  EXPECT_EQ(tool->stderr_lines, std::vector<std::string>{});
  // Its child did not outlive it.
  EXPECT_TRUE(support::eventually([&] { return ended(tool->stdout_lines[0]); }));
}

// SIGKILL leaves the tool no chance to clean up, so its child's end cannot depend on code that the
// tool runs on its way out.
TEST(Process, AChildEndsWithAParentThatIsKilled) {
  Recorder recorder;
  auto tool = start({EXIT_WHILE_WATCHING, {"stay"}}, recorder);
  ASSERT_TRUE(recorder.wait_for([](const ProcessEvent& e) { return e.kind == Kind::Stdout; }));
  const auto grandchild = recorder.texts(Kind::Stdout).at(0);
  // Seen alive first, otherwise the last check would also pass for a child that had ended on its
  // own.
  EXPECT_FALSE(ended(grandchild));
  ASSERT_TRUE(tool->kill().has_value());
  ASSERT_TRUE(recorder.wait_terminated());
  EXPECT_TRUE(support::eventually([&] { return ended(grandchild); }));
}

// The line holding the byte 0xFF appears in neither list, and it does not make the whole run fail.
TEST(RunAndCollect, CollectsOutputAndStatus) {
  const auto result = run_and_collect(shell("echo one; echo two; echo warn >&2; printf '\\377\\n'; exit 4"), 10s);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(result->stdout_lines, (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(result->stderr_lines, (std::vector<std::string>{"warn"}));
  EXPECT_EQ(result->status.code, 4);
}

TEST(RunAndCollect, KillsAProgramThatOverrunsTheLimit) {
  const auto started = std::chrono::steady_clock::now();
  const auto result = run_and_collect(shell("exec sleep 20"), 300ms);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "\"/bin/sh\" did not finish within 300 ms and was killed");
  // Well below the 20 seconds of the sleep, so the call returned because of the kill and not
  // because the program finished.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

TEST(RunAndCollect, ReportsASpawnFailure) {
  const auto result = run_and_collect({"/nonexistent/core", {}}, 1s);
  ASSERT_FALSE(result.has_value());
  EXPECT_THAT(result.error(), HasSubstr("No such file or directory"));
}

}  // namespace
}  // namespace app::platform
