#include "runtime/buffered_sink.h"

#include <algorithm>
#include <cstring>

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

// Appends the records of every batch to out, in number order. Each batch is in
// order already: its thread numbers its records one after the other.
void merge_into(std::string& out, const std::vector<const std::string*>& batches) {
  std::size_t total = 0;
  for (const auto* batch : batches) total += batch->size();
  out.reserve(out.size() + total);
  std::vector<std::size_t> at(batches.size(), 0);
  for (;;) {
    std::size_t next = batches.size();
    std::uint64_t lowest = 0;
    for (std::size_t i = 0; i < batches.size(); ++i) {
      if (at[i] + sizeof(RecordHead) > batches[i]->size()) continue;
      const auto number = head_at(*batches[i], at[i]).number;
      if (next == batches.size() || number < lowest) {
        next = i;
        lowest = number;
      }
    }
    if (next == batches.size()) return;
    const std::string& batch = *batches[next];
    const auto head = head_at(batch, at[next]);
    const std::size_t start = at[next] + sizeof head;
    const std::size_t size = std::min<std::size_t>(head.size, batch.size() - start);
    out.append(batch, start, size);
    at[next] = start + size;
  }
}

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
    write_out(Locking::bounded);
  } else if (message.level >= spdlog::level::warn || lane_bytes >= lane_capacity) {
    wake_flusher(Wake::now);
  } else {
    wake_flusher(Wake::after_delay);
  }
}

void BufferedSink::write_out(Locking locking) {
  std::unique_lock output_lock(output_mutex_, lock_limit);
  const bool owns_output = output_lock.owns_lock();
  if (!owns_output && locking == Locking::bounded) return;
  // A record that comes after this point wakes the flusher again.
  waiting_.store(false, std::memory_order_release);

  std::vector<std::shared_ptr<Lane>> lanes;
  {
    std::unique_lock lock(lanes_mutex_, lock_limit);
    if (!lock.owns_lock() && locking == Locking::bounded) return;
    lanes = lanes_;
    // A lane whose thread has ended gets no more records: this is its last flush.
    std::erase_if(lanes_, [](const auto& lane) { return lane->thread_ended.load(std::memory_order_acquire); });
  }
  // Every lane is held at once while it is emptied, so the batch is a clean cut
  // of the numbering: a record left for the next batch was numbered after every
  // record in this one. Emptying is a swap with the lane's previous batch, so
  // the lane goes on with that batch's room.
  std::vector<std::unique_lock<std::timed_mutex>> held;
  held.reserve(lanes.size());
  for (const auto& lane : lanes) held.emplace_back(lane->mutex, lock_limit);
  // A crash flush that could not take the output lock may run beside a flush
  // that holds it: it takes its batches into strings of its own.
  std::vector<std::string> unshared(owns_output ? 0 : lanes.size());
  std::vector<const std::string*> batches;
  batches.reserve(lanes.size());
  for (std::size_t i = 0; i < lanes.size(); ++i) {
    if (!held[i].owns_lock() && locking == Locking::bounded) continue;  // its records go out next time
    if (lanes[i]->records.empty()) continue;
    std::string& batch = owns_output ? lanes[i]->batch : unshared[i];
    batch.clear();
    batch.swap(lanes[i]->records);
    batches.push_back(&batch);
  }
  held.clear();
  if (batches.empty() || !output_) return;
  std::string unshared_merged;
  std::string& merged = owns_output ? merged_ : unshared_merged;
  merged.clear();
  merge_into(merged, batches);
  output_(merged);
}

void BufferedSink::flush() { write_out(Locking::bounded); }

void BufferedSink::flush_for_crash() { write_out(Locking::forced); }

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
