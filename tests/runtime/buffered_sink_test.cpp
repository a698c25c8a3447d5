#include "runtime/buffered_sink.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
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
  // Lines that begin with dropped are left out of the output's text (filler a test does not read).
  void open(std::string dropped = {}) {
    ASSERT_TRUE(sink->open([out = output, dropped](std::string_view bytes) {
      const std::lock_guard lock(out->mutex);
      if (dropped.empty()) {
        out->bytes.append(bytes);
      } else {
        for (std::size_t at = 0; at < bytes.size();) {
          const std::size_t end = std::min(bytes.find('\n', at), bytes.size() - 1) + 1;
          if (!bytes.substr(at).starts_with(dropped)) out->bytes.append(bytes.substr(at, end - at));
          at = end;
        }
      }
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

// A record logged after another, on a thread that waited for the other's thread, is written after
// it, whichever flush takes each. The first record of a round comes from a thread's first record (a
// lane a flush may not know of yet) or from a thread that has logged before. All the while a third
// thread logs records longer than a lane, so flushes come often and each waits a while for that
// thread's lane, the moment a record could slip past another; every fifty rounds the test waits
// for the flushes to catch up, so the rounds are spread over many of them. (A flush holds every
// lane at once, an ended thread's lane until its last batch is taken: fifty leave the flush below
// the 64 locks held at once that ThreadSanitizer can follow.)
TEST(BufferedSink, ARecordLoggedAfterAnotherOnAThreadThatWaitedForItIsWrittenAfterIt) {
  constexpr int rounds = 1000;
  for (const bool fresh_thread : {true, false}) {
    SCOPED_TRACE(fresh_thread ? "a new thread each round" : "one thread throughout");
    Fixture f(0ms);
    f.open("info bulk");
    std::atomic<bool> done{false};
    std::atomic<bool> bulk_lane{false};
    std::thread bulk([&] {
      const std::string filler(4 * BufferedSink::overflow_capacity, 'x');
      do {
        f.logger.info("bulk {}", filler);
        bulk_lane.store(true);
      } while (!done.load());
    });
    // Its lane comes first in the sink's list, before those of the rounds' threads.
    while (!bulk_lane.load()) std::this_thread::yield();
    const auto effect = [&f](int round) {
      f.logger.info("effect {}", round);
      if (round % 50 == 49) {
        const std::string last = fmt::format("info effect {}\n", round);
        ASSERT_TRUE(support::eventually([&] { return f.output->text().find(last) != std::string::npos; }, 60s, 1ms));
      }
    };
    if (fresh_thread) {
      for (int round = 0; round < rounds; ++round) {
        std::thread([&f, round] { f.logger.info("cause {}", round); }).join();
        effect(round);
      }
    } else {
      // The turn passes between the two threads: even turns are the causes', odd ones the effects'.
      std::atomic<int> turn{0};
      std::thread causes([&] {
        for (int round = 0; round < rounds; ++round) {
          while (turn.load() != 2 * round) turn.wait(2 * round - 1);
          f.logger.info("cause {}", round);
          turn.store(2 * round + 1);
          turn.notify_all();
        }
      });
      for (int round = 0; round < rounds; ++round) {
        while (turn.load() != 2 * round + 1) turn.wait(2 * round);
        effect(round);
        turn.store(2 * round + 2);
        turn.notify_all();
      }
      causes.join();
    }
    done.store(true);
    bulk.join();
    f.sink->flush();

    std::string expected;
    for (int round = 0; round < rounds; ++round) expected += fmt::format("info cause {0}\ninfo effect {0}\n", round);
    const std::string written = f.output->text();
    const auto differs = std::mismatch(written.begin(), written.end(), expected.begin(), expected.end()).first;
    EXPECT_TRUE(written == expected) << "out of order from: "
                                     << written.substr(static_cast<std::size_t>(differs - written.begin()), 80);
  }
}

}  // namespace
}  // namespace app::runtime
