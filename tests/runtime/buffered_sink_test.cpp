#include "runtime/buffered_sink.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <spdlog/logger.h>

#include "support/eventually.h"

namespace app::runtime {
namespace {

using namespace std::chrono_literals;

// What reached the output, in how many writes, and from which threads.
struct Output {
  std::mutex mutex;
  std::string bytes;
  int writes = 0;
  std::vector<std::thread::id> writers;

  std::string text() {
    const std::lock_guard lock(mutex);
    return bytes;
  }
  int write_count() {
    const std::lock_guard lock(mutex);
    return writes;
  }
  bool written_by(std::thread::id thread) {
    const std::lock_guard lock(mutex);
    return std::ranges::find(writers, thread) != writers.end();
  }
};

// A delay no test waits for: whatever reaches the output came from an urgent
// wake or an explicit flush.
constexpr std::chrono::milliseconds no_delay_flush = 24h;

struct Fixture {
  std::shared_ptr<Output> output = std::make_shared<Output>();
  std::shared_ptr<BufferedSink> sink;
  spdlog::logger logger;

  explicit Fixture(std::chrono::milliseconds delay = no_delay_flush)
      : sink(std::make_shared<BufferedSink>(delay)), logger("app::test", sink) {
    sink->set_pattern("%l %v");
    logger.set_level(spdlog::level::info);
  }
  void open() {
    ASSERT_TRUE(sink->open([out = output](std::string_view bytes) {
      const std::lock_guard lock(out->mutex);
      out->bytes.append(bytes);
      ++out->writes;
      out->writers.push_back(std::this_thread::get_id());
    }));
  }
};

TEST(BufferedSink, DropsRecordsUntilOpenedAndOpensOnce) {
  Fixture f;
  f.logger.error("before the file");
  f.open();
  EXPECT_FALSE(f.sink->open([](std::string_view) {}));
  f.logger.error("after");
  ASSERT_TRUE(support::eventually([&] { return f.output->text() == "error after\n"; }, 20s, 1ms));
}

TEST(BufferedSink, KeepsInfoUntilAWarningOrAFlushAndTheFlusherWritesThemInOneGo) {
  Fixture f;
  f.open();
  f.logger.info("one");
  f.logger.info("two");
  EXPECT_EQ(f.output->text(), "");
  f.logger.warn("three");
  ASSERT_TRUE(support::eventually([&] { return f.output->write_count() == 1; }, 20s, 1ms));
  EXPECT_EQ(f.output->text(), "info one\ninfo two\nwarning three\n");
  // The caller only formats its records: the writing is the flusher's.
  EXPECT_FALSE(f.output->written_by(std::this_thread::get_id()));

  f.logger.info("four");
  f.sink->flush();
  EXPECT_EQ(f.output->text(), "info one\ninfo two\nwarning three\ninfo four\n");
  f.sink->flush();  // nothing left: no empty write
  EXPECT_EQ(f.output->write_count(), 2);

  f.logger.info("five");
  f.sink->flush_for_crash();
  EXPECT_THAT(f.output->text(), ::testing::EndsWith("info four\ninfo five\n"));
}

TEST(BufferedSink, AQuietInfoLineGoesOutWithinTheFlushDelay) {
  Fixture f(BufferedSink::flush_delay);
  f.open();
  const auto logged = std::chrono::steady_clock::now();
  f.logger.info("alone");
  // Bounded generously: the point is that it comes without anyone flushing.
  ASSERT_TRUE(support::eventually([&] { return f.output->text() == "info alone\n"; }, 20s, 10ms));
  EXPECT_GE(std::chrono::steady_clock::now() - logged, BufferedSink::flush_delay / 2);
  // And again after the flusher went back to sleep.
  f.logger.info("later");
  ASSERT_TRUE(support::eventually([&] { return f.output->text() == "info alone\ninfo later\n"; }, 20s, 10ms));
}

TEST(BufferedSink, AFullLaneWakesTheFlusherAndALongRecordGoesOutWhole) {
  Fixture f;
  f.open();
  const std::string line(1000, 'x');
  const std::size_t record = line.size() + 6;  // "info " and the line end
  std::size_t logged = 0;
  while (logged < BufferedSink::lane_capacity / 2) {
    f.logger.info("{}", line);
    logged += record;
  }
  EXPECT_EQ(f.output->write_count(), 0);
  while (logged < BufferedSink::lane_capacity) {  // the lane is full after these
    f.logger.info("{}", line);
    logged += record;
  }
  // The lane is full a little before `logged` reaches its capacity (each record also carries its
  // number and size there), so the last record may come after the flusher took the lanes: it then
  // waits for the next wake, which the long record below gives. Every record before it goes now.
  ASSERT_TRUE(support::eventually([&] { return f.output->text().size() >= logged - record; }, 20s, 1ms));
  EXPECT_EQ(f.output->text().size() % record, 0u);
  EXPECT_FALSE(f.output->written_by(std::this_thread::get_id()));

  // Again after the lane was emptied, and a record longer than a lane arrives whole.
  const std::string huge(BufferedSink::lane_capacity * 2, 'y');
  f.logger.info("{}", huge);
  logged += huge.size() + 6;
  ASSERT_TRUE(support::eventually([&] { return f.output->text().size() == logged; }, 20s, 1ms));
  EXPECT_THAT(f.output->text(), ::testing::EndsWith("info " + huge + "\n"));
  EXPECT_FALSE(f.output->written_by(std::this_thread::get_id()));
}

TEST(BufferedSink, RecordsOfManyThreadsArriveWholeAndInEachThreadsOrder) {
  Fixture f;
  f.open();
  constexpr int threads = 8;
  constexpr int per_thread = 3000;
  std::vector<std::thread> callers;
  for (int t = 0; t < threads; ++t) {
    callers.emplace_back([&f, t] {
      for (int i = 0; i < per_thread; ++i) f.logger.info("thread {} record {}", t, i);
    });
  }
  for (auto& caller : callers) caller.join();
  f.sink->flush();

  std::istringstream lines(f.output->text());
  std::map<int, int> next;
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    int thread = -1, record = -1;
    ASSERT_EQ(std::sscanf(line.c_str(), "info thread %d record %d", &thread, &record), 2) << line;
    EXPECT_EQ(record, next[thread]++) << line;
  }
  EXPECT_EQ(count, threads * per_thread);
}

}  // namespace
}  // namespace app::runtime
