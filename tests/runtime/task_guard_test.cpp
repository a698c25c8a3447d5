/*
 * Checks that an exception thrown by a pool task is reported once with its text and leaves the
 * pools usable. A log installs itself as the failure handler, a case spawns a throwing task, and
 * the test thread waits for the first report before it compares the list. The log must be in place
 * before the task starts, or the report would miss it.
 */
#include "runtime/task_guard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/pools.h"

namespace app::runtime {
namespace {

using namespace std::chrono_literals;

// Collects failure reports for one test and restores a quiet handler afterwards.
class FailureLog {
 public:
  FailureLog() {
    set_task_failure_handler([this](std::string_view thread, std::string_view message) {
      std::lock_guard lock(mutex_);
      reports_.emplace_back(std::string(thread), std::string(message));
      // The size check keeps later reports from setting the promise a second time, which would
      // throw.
      if (reports_.size() == 1) first_.set_value();
    });
  }
  ~FailureLog() { set_task_failure_handler(nullptr); }
  // Takes the promise's only future, so a log can be waited on once.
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

TEST(TaskGuard, AnExceptionEndsOnlyItsTaskAndIsReported) {
  struct Case {
    const char* name;
    std::function<void()> start;
    std::string message;
  };
  // The four cases cover both pools, a coroutine and a thrown value without a what() text, which
  // is reported under a fixed string.
  const std::vector<Case> cases{
      {"plain task", [] { spawn([] { throw std::runtime_error("plain boom"); }); }, "plain boom"},
      {"blocking task", [] { spawn_blocking([] { throw std::logic_error("blocking boom"); }); }, "blocking boom"},
      {"coroutine",
       [] {
         spawn([]() -> Task<void> {
           throw std::runtime_error("coroutine boom");
           co_return;
         }());
       },
       "coroutine boom"},
      {"not an std::exception", [] { spawn([] { throw 7; }); }, "Box<Any>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new log for each case starts with an empty list, so the count of 1 below belongs to this
    // case alone.
    FailureLog log;
    c.start();
    ASSERT_TRUE(log.wait_first());
    auto reports = log.reports();
    ASSERT_EQ(reports.size(), 1U);
    EXPECT_EQ(reports[0].second, c.message);
    EXPECT_NE(reports[0].first, "<unnamed>");
  }
  // The pools still run work after every failure.
  std::promise<void> alive;
  spawn([&] { alive.set_value(); });
  EXPECT_EQ(alive.get_future().wait_for(2s), std::future_status::ready);
}

}  // namespace
}  // namespace app::runtime
