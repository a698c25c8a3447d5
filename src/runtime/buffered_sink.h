#pragma once
// The sink every app logger writes to. A record is formatted on the calling
// thread and kept in that thread's own lane, numbered from one counter shared
// by all threads; a flush takes every lane at once and merges them by number,
// so the file holds the records in the order they were numbered, each whole.
// Threads that log at once therefore never queue behind each other, and the
// file is written in batches rather than once per record. The batches are
// written by the sink's flusher thread, so a caller only formats and copies its record:
//   - woken at once by a record at warn level or above (it writes everything before it too),
//   - woken at once when a lane holds lane_capacity bytes,
//   - at the latest flush_delay after the oldest record not yet written,
//   - and on the caller's thread whenever flush() or flush_for_crash() is called
//     (exit paths, crash handlers), or when a lane reaches overflow_capacity
//     because the flusher cannot keep up (the caller then pays for the write, so
//     memory stays bounded).
// Order: a record logged after another (later on the same thread, or on a
// thread that waited for the first one's thread) is written after it, whichever
// flush takes it. A flush holds the list of lanes and every lane together while
// it empties them, so it takes either both records or the earlier one alone;
// a thread that logs for the first time waits for the list, so its lane is
// never missed by a flush that took a record logged after its first.
// Lanes keep their room from one batch to the next: a busy thread does not
// grow its lane from empty after every flush.
// A quiet process never wakes for its log. Until open() records are dropped.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <spdlog/formatter.h>
#include <spdlog/sinks/sink.h>

namespace app::runtime {

class BufferedSink final : public spdlog::sinks::sink {
 public:
  // Where the bytes go; a failed write loses them, and the caller is not told.
  // Crash handlers write through it too, so it must neither allocate nor wait
  // on a lock.
  using Output = std::function<void(std::string_view bytes)>;

  static constexpr std::size_t lane_capacity = 64 * 1024;
  static constexpr std::size_t overflow_capacity = 16 * lane_capacity;
  static constexpr std::chrono::milliseconds flush_delay{1000};
  // A record that cannot take a lock within this is lost rather than holding
  // its caller; a flush that cannot take every lane within it leaves them all
  // for the next one. The crash flush waits as long, then reads the lanes regardless.
  static constexpr std::chrono::milliseconds lock_limit{1000};
  // The lanes a crash flush reads; those of threads beyond it are left out.
  static constexpr std::size_t crash_lanes = 256;

  // delay: the longest a record waits for the flusher (flush_delay; tests give
  // one so long that only an urgent wake can write, or none so that every
  // record wakes it).
  explicit BufferedSink(std::chrono::milliseconds delay = flush_delay);
  ~BufferedSink() override;
  BufferedSink(const BufferedSink&) = delete;
  BufferedSink& operator=(const BufferedSink&) = delete;

  // From now on records go to output. Once per sink: a second call fails.
  bool open(Output output);

  void log(const spdlog::details::log_msg& message) override;
  void flush() override;
  // For signal handlers: writes the records still in the lanes and then
  // last_record (already formatted), allocating nothing and never blocking on
  // a lock: the interrupted thread may hold one of the sink's locks, or the
  // allocator's, for good. A lock not free within lock_limit is read past.
  void flush_for_crash(std::string_view last_record = {});

  void set_pattern(const std::string& pattern) override;
  void set_formatter(std::unique_ptr<spdlog::formatter> formatter) override;

  // One thread's records since the last flush: each as its number, its size and its bytes.
  struct Lane {
    std::timed_mutex mutex;
    std::string records;
    // The lane's previous batch: swapped with records by a flush, so both keep
    // their room. Touched only under the output lock.
    std::string batch;
    std::atomic<bool> thread_ended{false};
  };

 private:
  void write_out();
  bool take_batches(std::vector<const std::string*>& batches, std::vector<std::shared_ptr<Lane>>& ended);
  std::shared_ptr<Lane> new_lane();
  enum class Wake { after_delay, now };
  void wake_flusher(Wake wake);
  void flusher_loop();
  std::unique_ptr<spdlog::formatter> formatter_clone(std::uint64_t& generation);

  const std::uint64_t id_;  // tells this sink's per-thread state from another's
  const std::chrono::milliseconds delay_;
  std::atomic<bool> open_{false};
  std::atomic<std::uint64_t> next_number_{0};
  // Set by the first record after a flush, so that only that one wakes the flusher.
  std::atomic<bool> waiting_{false};
  // Set by the first record that wants the flusher without its delay.
  std::atomic<bool> urgent_{false};
  // Set while a crash flush runs: a second one (another thread's signal) writes only its own record.
  std::atomic<bool> crash_flushing_{false};

  // Serialises flushes and owns the output, the lanes' batches and the merged batch's room.
  std::timed_mutex output_mutex_;
  Output output_;
  std::string merged_;

  // Lock order: output_mutex_, then lanes_mutex_, then the lanes' own.
  std::timed_mutex lanes_mutex_;
  std::vector<std::shared_ptr<Lane>> lanes_;

  // The formatter every thread copies; a new one gets a new generation.
  std::mutex formatter_mutex_;
  std::unique_ptr<spdlog::formatter> formatter_;
  std::atomic<std::uint64_t> generation_;

  // The flusher sleeps until a record waits, then one flush_delay.
  std::mutex wake_mutex_;
  std::condition_variable wake_;
  bool wake_pending_ = false;
  bool stopping_ = false;
  std::thread flusher_;
};

}  // namespace app::runtime
