/*
 * Exercises the runtime layer on real threads: worker and blocking pools, coroutine tasks, failure
 * reports, thread names, timed locks and posts to the main thread. Tasks run on pool threads and
 * hand results back through promises, a latch or a failure log, while the test thread waits for
 * them before it reads anything they wrote. Waits on futures carry a time limit, so a lost task
 * shows up as a failed check and not as a hang. The failure handler and the main-thread port
 * outlive a single test, so the tests that set them clear them again at their end.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <set>
#include <stdexcept>
#include <thread>

#include "runtime/main_thread.h"
#include "runtime/pools.h"
#include "runtime/task_guard.h"
#include "runtime/thread_name.h"
#include "runtime/timed_lock.h"
#include "support/queued_main_thread.h"

namespace app::runtime {
namespace {

using namespace std::chrono_literals;

// Collects failure reports for one test and restores a quiet handler afterwards.
class FailureLog {
 public:
  // The handler keeps a pointer to this log and can be called from pool threads, so the mutex
  // guards the list and the destructor takes the handler out again.
  FailureLog() {
    set_task_failure_handler([this](std::string_view thread, std::string_view message) {
      std::lock_guard lock(mutex_);
      reports_.emplace_back(std::string(thread), std::string(message));
      // A promise can be set only once and a second set_value would throw inside the handler, so
      // just the first report fulfils it.
      if (reports_.size() == 1) first_.set_value();
    });
  }
  ~FailureLog() { set_task_failure_handler(nullptr); }
  // Works once per log, since get_future throws on a second call. The report is stored before the
  // promise is set, so a true result means reports() has an entry.
  bool wait_first() { return first_.get_future().wait_for(5s) == std::future_status::ready; }
  std::vector<std::pair<std::string, std::string>> reports() {
    std::lock_guard lock(mutex_);
    return reports_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<std::string, std::string>> reports_;
  std::promise<void> first_;
};

TEST(Pools, SpawnRunsOnSeveralNamedWorkerThreads) {
  constexpr int tasks = 64;
  std::latch done(tasks);
  std::mutex mutex;
  std::set<std::string> names;
  for (int i = 0; i < tasks; ++i) {
    spawn([&] {
      {
        // The lock covers just the insert; held through the sleep, it would make the tasks run one
        // after another.
        std::lock_guard lock(mutex);
        names.insert(thread_name());
      }
      // The pause keeps a worker occupied, so that other workers pick up part of the 64 tasks.
      std::this_thread::sleep_for(2ms);
      done.count_down();
    });
  }
  // Once the latch reaches zero no task touches names any more, which is why it is read below
  // without the mutex.
  done.wait();
  EXPECT_GE(names.size(), 2U);
  for (const auto& name : names) EXPECT_TRUE(name.starts_with("worker-")) << name;
}

TEST(Pools, BlockingWorkDoesNotStallTheWorkers) {
  // Occupy many blocking threads; a worker task must still run promptly.
  std::promise<void> release;
  // A plain future can't be copied, so it is shared to give each of the eight blocking tasks its
  // own handle.
  auto released = release.get_future().share();
  for (int i = 0; i < 8; ++i) spawn_blocking([released] { released.wait(); });
  std::promise<std::string> ran;
  spawn([&] { ran.set_value(thread_name()); });
  auto name = ran.get_future();
  ASSERT_EQ(name.wait_for(2s), std::future_status::ready);
  EXPECT_TRUE(name.get().starts_with("worker-"));
  release.set_value();
}

TEST(Pools, RunBlockingResumesTheTaskWithTheResultOrTheException) {
  struct Outcome {
    std::string where;
    int value = 0;
    std::string captured;
    std::string failure;
  };
  std::promise<Outcome> promise;
  // Coroutine lambdas take what they use as parameters: captures would dangle
  // once the temporary closure is gone.
  spawn([](std::promise<Outcome>* result) -> Task<void> {
    Outcome outcome;
    // outcome lives in the coroutine frame, which stays alive while the task is suspended, so the
    // blocking function may write to it by reference.
    outcome.value = co_await run_blocking([&outcome] {
      outcome.where = thread_name();
      return 42;
    });
    // Shared state captured by the blocking function survives the hop and back.
    // The function is a named local: GCC 12 destroys a temporary with a
    // destructor inside a co_await expression twice.
    auto shared = std::make_shared<std::string>("kept");
    auto read_shared = [shared] { return *shared + " alive"; };
    outcome.captured = co_await run_blocking(read_shared);
    try {
      // The exception is thrown in the blocking function and comes out of co_await here, where an
      // ordinary catch sees it.
      co_await run_blocking([]() -> int { throw std::runtime_error("disk gone"); });
    } catch (const std::exception& e) {
      outcome.failure = e.what();
    }
    result->set_value(outcome);
  }(&promise));
  auto future = promise.get_future();
  ASSERT_EQ(future.wait_for(5s), std::future_status::ready);
  const Outcome outcome = future.get();
  EXPECT_TRUE(outcome.where.starts_with("blocking-")) << outcome.where;
  EXPECT_EQ(outcome.value, 42);
  EXPECT_EQ(outcome.captured, "kept alive");
  EXPECT_EQ(outcome.failure, "disk gone");
}

TEST(Pools, BlockingFutureCarriesTheResult) {
  auto future = blocking_future([] { return std::string("copied"); });
  ASSERT_EQ(future.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(future.get(), "copied");
}

TEST(TaskGuard, AnExceptionEndsOnlyItsTaskAndIsReported) {
  struct Case {
    const char* name;
    std::function<void()> start;
    std::string message;
  };
  // A case starts its task through a function, so nothing runs before the log is in place. The
  // coroutine needs its unreachable co_return: without it the lambda would not be a coroutine at
  // all. A thrown int has no what(), hence the fixed text in the last case.
  const std::vector<Case> cases{
      {"plain task", [] { spawn([] { throw std::runtime_error("plain boom"); }); }, "plain boom"},
      {"blocking task", [] { spawn_blocking([] { throw std::logic_error("blocking boom"); }); }, "blocking boom"},
      {"coroutine", [] { spawn([]() -> Task<void> { throw std::runtime_error("coroutine boom"); co_return; }()); },
       "coroutine boom"},
      {"not an std::exception", [] { spawn([] { throw 7; }); }, "Box<Any>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FailureLog log;
    c.start();
    ASSERT_TRUE(log.wait_first());
    auto reports = log.reports();
    ASSERT_EQ(reports.size(), 1U);
    EXPECT_EQ(reports[0].second, c.message);
    // The placeholder here would mean that the report did not name a pool thread.
    EXPECT_NE(reports[0].first, "<unnamed>");
  }
  // The pools still run work after every failure.
  std::promise<void> alive;
  spawn([&] { alive.set_value(); });
  EXPECT_EQ(alive.get_future().wait_for(2s), std::future_status::ready);
}

TEST(ThreadName, UnnamedThreadsReportTheirPlaceholder) {
  std::string seen;
  // A bare std::thread bypasses the pools and so gets no name; the join comes before seen is read.
  std::thread([&] { seen = thread_name(); }).join();
  EXPECT_EQ(seen, "<unnamed>");
}

TEST(TimedLock, ATakenLockFailsAfterTheLimitWithoutSideEffect) {
  std::timed_mutex mutex;
  int state = 1;
  auto holder = lock_within(mutex, "the port set");
  ASSERT_TRUE(holder.has_value());

  // Starts out holding a guard value, so the error checked below can come only from the thread's
  // assignment.
  std::expected<Guard, std::string> second;
  const auto started = std::chrono::steady_clock::now();
  // The attempt needs its own thread, because the owner of a std::timed_mutex may not try to lock
  // it again.
  std::thread([&] {
    second = lock_within(mutex, "the port set");
    if (second) state = 2;  // would change state only with the lock
  }).join();
  const auto waited = std::chrono::steady_clock::now() - started;

  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error(), "the port set is busy: lock not obtained within 1000 ms");
  // The accepted range reaches 50 ms below the 1000 ms limit and 2 s above it, which leaves room
  // for scheduling delays.
  EXPECT_GE(waited, 950ms);
  EXPECT_LT(waited, 3s);
  EXPECT_EQ(state, 1);

  holder->unlock();
  // With the holder released, even a limit of 10 ms is enough.
  EXPECT_TRUE(lock_within(mutex, "the port set", 10ms).has_value());
}

TEST(MainThreadPort, PostsQueueUntilTheLoopRunsThem) {
  auto queue = std::make_shared<testing::QueuedMainThread>();
  install_main_thread(queue);
  std::vector<int> ran;
  ASSERT_TRUE(post_to_main([&] { ran.push_back(1); }).has_value());
  ASSERT_TRUE(post_to_main([&] { ran.push_back(2); }).has_value());
  EXPECT_TRUE(ran.empty());  // posting never waits for the action
  // run_pending returns how many actions it ran, and ran shows that the order of posting was kept.
  EXPECT_EQ(queue->run_pending(), 2U);
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));

  queue->refuse_posts(true);
  // A closed loop and a missing one give different errors: the queue is still installed here, and
  // installing null below removes it.
  EXPECT_EQ(post_to_main([] {}).error(), "main loop closed");

  install_main_thread(nullptr);
  EXPECT_EQ(post_to_main([] {}).error(), "the main thread is not running");
}

}  // namespace
}  // namespace app::runtime
