#include "runtime/buffered_sink.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#include <spdlog/pattern_formatter.h>

#include "runtime/thread_name.h"

namespace app::runtime {
namespace {

// Ids and formatter generations are unique across sinks, so a thread never
// keeps the state of a sink that went away for a new one at the same address.
std::atomic<std::uint64_t> last_unique{0};
std::uint64_t next_unique() { return last_unique.fetch_add(1, std::memory_order_relaxed) + 1; }

// A record in a lane: its number, its size, then its bytes.
struct RecordHead {
  std::uint64_t number;
  std::uint64_t size;
};

void append_record(std::string& lane, std::uint64_t number, std::string_view record) {
  const RecordHead head{number, record.size()};
  lane.append(reinterpret_cast<const char*>(&head), sizeof head);
  lane.append(record);
}

RecordHead head_at(const std::string& lane, std::size_t at) {
  RecordHead head;
  std::memcpy(&head, lane.data() + at, sizeof head);
  return head;
}

// A batch being merged, and how far it has been read.
struct Cursor {
  const std::string* bytes = nullptr;
  std::size_t at = 0;
};

// Hands the records of every batch to emit, in number order. Each batch is in
// order already: its thread numbers its records one after the other.
// Allocates nothing: the crash flush merges with it too.
template <class Emit>
void merge_by_number(std::span<Cursor> batches, Emit&& emit) {
  for (;;) {
    Cursor* next = nullptr;
    std::uint64_t lowest = 0;
    for (auto& batch : batches) {
      if (batch.at + sizeof(RecordHead) > batch.bytes->size()) continue;
      const auto number = head_at(*batch.bytes, batch.at).number;
      if (!next || number < lowest) {
        next = &batch;
        lowest = number;
      }
    }
    if (!next) return;
    const auto head = head_at(*next->bytes, next->at);
    const std::size_t start = next->at + sizeof head;
    const std::size_t size = std::min<std::size_t>(head.size, next->bytes->size() - start);
    emit(std::string_view(*next->bytes).substr(start, size));
    next->at = start + size;
  }
}

// A lock a crash flush takes when it can before the deadline, by trying
// rather than waiting: a signal handler must not block on a lock that the
// thread it interrupted may hold. Released when it goes.
class CrashLock {
 public:
  CrashLock() = default;
  CrashLock(const CrashLock&) = delete;
  CrashLock& operator=(const CrashLock&) = delete;
  ~CrashLock() {
    if (mutex_) mutex_->unlock();
  }

  void take(std::timed_mutex& mutex, std::chrono::steady_clock::time_point deadline) {
    while (!mutex.try_lock()) {
      if (std::chrono::steady_clock::now() >= deadline) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    mutex_ = &mutex;
  }
  bool held() const { return mutex_ != nullptr; }

 private:
  std::timed_mutex* mutex_ = nullptr;
};

// Gathers records into a fixed buffer and hands it to the output whenever it
// is full, so that a crash flush makes few writes without allocating.
class CrashWriter {
 public:
  explicit CrashWriter(const BufferedSink::Output& output) : output_(output) {}
  CrashWriter(const CrashWriter&) = delete;
  CrashWriter& operator=(const CrashWriter&) = delete;
  ~CrashWriter() { send(); }

  // Hands what is gathered to the output now.
  void send() {
    if (used_ > 0) output_(std::string_view(buffer_.data(), used_));
    used_ = 0;
  }

  void add(std::string_view bytes) {
    if (bytes.size() > buffer_.size() - used_) send();
    if (bytes.size() > buffer_.size()) {
      output_(bytes);
      return;
    }
    std::copy_n(bytes.data(), bytes.size(), buffer_.data() + used_);
    used_ += bytes.size();
  }

 private:
  const BufferedSink::Output& output_;
  std::array<char, 16 * 1024> buffer_;
  std::size_t used_ = 0;
};

// What one thread keeps for one sink: its copy of the formatter (the pattern
// formatter caches the current second's text, so it cannot be shared without
// a lock) and its lane.
struct ThreadState {
  std::uint64_t sink = 0;
  std::uint64_t generation = 0;
  std::unique_ptr<spdlog::formatter> formatter;
  std::shared_ptr<BufferedSink::Lane> lane;
};

// Ends the thread's lanes when the thread ends; the sink writes out and drops them.
struct ThreadStates {
  std::vector<ThreadState> sinks;
  spdlog::memory_buf_t text;
  ~ThreadStates() {
    for (auto& state : sinks) {
      if (state.lane) state.lane->thread_ended.store(true, std::memory_order_release);
    }
  }
};

}  // namespace

BufferedSink::BufferedSink(std::chrono::milliseconds delay)
    : id_(next_unique()), delay_(delay), formatter_(std::make_unique<spdlog::pattern_formatter>()), generation_(next_unique()) {}

BufferedSink::~BufferedSink() {
  {
    const std::lock_guard lock(wake_mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (flusher_.joinable()) flusher_.join();
  flush();
}

bool BufferedSink::open(Output output) {
  {
    const std::lock_guard lock(output_mutex_);
    if (output_) return false;
    output_ = std::move(output);
  }
  flusher_ = std::thread([this] { flusher_loop(); });
  open_.store(true, std::memory_order_release);
  return true;
}

std::unique_ptr<spdlog::formatter> BufferedSink::formatter_clone(std::uint64_t& generation) {
  const std::lock_guard lock(formatter_mutex_);
  generation = generation_.load(std::memory_order_acquire);
  return formatter_->clone();
}

std::shared_ptr<BufferedSink::Lane> BufferedSink::new_lane() {
  auto lane = std::make_shared<Lane>();
  std::unique_lock lock(lanes_mutex_, lock_limit);
  if (!lock.owns_lock()) return nullptr;
  lanes_.push_back(lane);
  return lane;
}

void BufferedSink::log(const spdlog::details::log_msg& message) {
  if (!open_.load(std::memory_order_acquire) || !should_log(message.level)) return;
  thread_local ThreadStates states;
  auto found = std::ranges::find(states.sinks, id_, &ThreadState::sink);
  if (found == states.sinks.end()) {
    states.sinks.emplace_back().sink = id_;
    found = states.sinks.end() - 1;
  }
  ThreadState& state = *found;
  if (state.generation != generation_.load(std::memory_order_acquire))
    state.formatter = formatter_clone(state.generation);
  if (!state.lane && !(state.lane = new_lane())) return;

  states.text.clear();
  state.formatter->format(message, states.text);
  std::size_t lane_bytes = 0;
  {
    std::unique_lock lock(state.lane->mutex, lock_limit);
    if (!lock.owns_lock()) return;  // the record is lost; a log line never holds its caller for good
    const auto number = next_number_.fetch_add(1, std::memory_order_relaxed);
    append_record(state.lane->records, number, std::string_view(states.text.data(), states.text.size()));
    lane_bytes = state.lane->records.size();
  }
  if (lane_bytes >= overflow_capacity) {
    write_out();
  } else if (message.level >= spdlog::level::warn || lane_bytes >= lane_capacity) {
    wake_flusher(Wake::now);
  } else {
    wake_flusher(Wake::after_delay);
  }
}

void BufferedSink::write_out() {
  std::unique_lock output_lock(output_mutex_, lock_limit);
  if (!output_lock.owns_lock() || !output_) return;
  // A record that comes after this point wakes the flusher again.
  waiting_.store(false, std::memory_order_release);

  std::vector<const std::string*> batches;
  std::vector<std::shared_ptr<Lane>> ended;  // out of the list, kept until their last batch is written
  if (!take_batches(batches, ended)) {
    // A lane stayed busy past the limit: all of them wait for the next flush, which this arranges.
    wake_flusher(Wake::after_delay);
    return;
  }
  if (batches.empty()) return;
  std::vector<Cursor> cursors;
  cursors.reserve(batches.size());
  for (const auto* batch : batches) cursors.push_back({batch});
  merged_.clear();
  merge_by_number(cursors, [this](std::string_view record) { merged_.append(record); });
  output_(merged_);
}

bool BufferedSink::take_batches(std::vector<const std::string*>& batches, std::vector<std::shared_ptr<Lane>>& ended) {
  // The list and every lane are held together while the lanes are emptied, so
  // the batches are a clean cut: a record left for the next flush was logged
  // after none of the records taken now (its lane was held from before the
  // taken ones were logged until they are all taken), and a thread's first
  // record, which waits for the list, is left out only together with every
  // record logged after it. A lane that cannot be taken leaves them all: a
  // part of the lanes would not be a clean cut. Emptying is a swap with the
  // lane's previous batch, so the lane goes on with that batch's room.
  std::unique_lock list_lock(lanes_mutex_, lock_limit);
  if (!list_lock.owns_lock()) return false;
  std::vector<std::unique_lock<std::timed_mutex>> held;
  held.reserve(lanes_.size());
  for (const auto& lane : lanes_) {
    held.emplace_back(lane->mutex, lock_limit);
    if (!held.back().owns_lock()) return false;
  }
  for (const auto& lane : lanes_) {
    lane->batch.clear();
    lane->batch.swap(lane->records);
    if (!lane->batch.empty()) batches.push_back(&lane->batch);
  }
  // A lane whose thread has ended gets no more records: this was its last batch.
  std::erase_if(lanes_, [&ended](const std::shared_ptr<Lane>& lane) {
    if (!lane->thread_ended.load(std::memory_order_acquire)) return false;
    ended.push_back(lane);
    return true;
  });
  return true;
}

void BufferedSink::flush() { write_out(); }

void BufferedSink::flush_for_crash(std::string_view last_record) {
  if (!open_.load(std::memory_order_acquire)) return;
  CrashWriter writer(output_);
  if (crash_flushing_.exchange(true, std::memory_order_acq_rel)) {
    writer.add(last_record);
    return;
  }
  // One deadline for all the locks: the interrupted thread may hold several.
  const auto deadline = std::chrono::steady_clock::now() + lock_limit;
  CrashLock output_lock;
  output_lock.take(output_mutex_, deadline);
  CrashLock list_lock;
  list_lock.take(lanes_mutex_, deadline);
  std::array<CrashLock, crash_lanes> held;
  std::array<Cursor, crash_lanes> batches;
  const std::size_t count = std::min(lanes_.size(), crash_lanes);
  for (std::size_t i = 0; i < count; ++i) {
    held[i].take(lanes_[i]->mutex, deadline);
    batches[i].bytes = &lanes_[i]->records;
  }
  merge_by_number(std::span(batches.data(), count), [&writer](std::string_view record) { writer.add(record); });
  writer.add(last_record);
  writer.send();
  // What went out here does not go out again with a flush that follows (an exit path's).
  for (std::size_t i = 0; i < count; ++i) {
    if (held[i].held()) lanes_[i]->records.clear();
  }
  crash_flushing_.store(false, std::memory_order_release);
}

void BufferedSink::wake_flusher(Wake wake) {
  // Only the first record of a batch, and the first urgent one, takes the wake lock.
  if (wake == Wake::now) {
    if (urgent_.load(std::memory_order_relaxed) || urgent_.exchange(true, std::memory_order_acq_rel)) return;
  } else if (waiting_.load(std::memory_order_relaxed) || waiting_.exchange(true, std::memory_order_acq_rel)) {
    return;
  }
  {
    const std::lock_guard lock(wake_mutex_);
    wake_pending_ = true;
  }
  wake_.notify_one();
}

void BufferedSink::flusher_loop() {
  set_thread_name("log-flush");
  const auto stopping_or_urgent = [this] { return stopping_ || urgent_.load(std::memory_order_acquire); };
  std::unique_lock lock(wake_mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || wake_pending_; });
    if (stopping_) return;
    // Records that come during the delay join this flush without waking anyone;
    // an urgent one cuts the delay short.
    if (wake_.wait_for(lock, delay_, stopping_or_urgent) && stopping_) return;
    wake_pending_ = false;
    lock.unlock();
    // Cleared before the lanes are emptied: a later urgent record wakes the flusher again.
    urgent_.store(false, std::memory_order_release);
    flush();
    lock.lock();
  }
}

void BufferedSink::set_pattern(const std::string& pattern) {
  set_formatter(std::make_unique<spdlog::pattern_formatter>(pattern));
}

void BufferedSink::set_formatter(std::unique_ptr<spdlog::formatter> formatter) {
  const std::lock_guard lock(formatter_mutex_);
  formatter_ = std::move(formatter);
  generation_.store(next_unique(), std::memory_order_release);
}

}  // namespace app::runtime
