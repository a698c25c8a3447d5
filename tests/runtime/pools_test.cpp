#include "runtime/pools.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <set>
#include <stdexcept>
#include <thread>

#include "runtime/thread_name.h"

namespace app::runtime {
namespace {

using namespace std::chrono_literals;

TEST(Pools, SpawnRunsOnSeveralNamedWorkerThreads) {
  constexpr int tasks = 64;
  std::latch done(tasks);
  std::mutex mutex;
  std::set<std::string> names;
  for (int i = 0; i < tasks; ++i) {
    spawn([&] {
      {
        std::lock_guard lock(mutex);
        names.insert(thread_name());
      }
      std::this_thread::sleep_for(2ms);
      done.count_down();
    });
  }
  done.wait();
  EXPECT_GE(names.size(), 2U);
  for (const auto& name : names) EXPECT_TRUE(name.starts_with("worker-")) << name;
}

TEST(Pools, BlockingWorkDoesNotStallTheWorkers) {
  // Occupy many blocking threads; a worker task must still run promptly.
  std::promise<void> release;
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

}  // namespace
}  // namespace app::runtime
