#pragma once
// An event sink for tests: records every event in the order it was emitted,
// can be switched to fail, and lets a test wait for events sent by tasks.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/hybrid/event_sink.h"

namespace app::support {

struct RecordedEvent {
  std::string event;
  std::string payload;
  friend bool operator==(const RecordedEvent&, const RecordedEvent&) = default;
  friend void PrintTo(const RecordedEvent& e, std::ostream* out) { *out << e.event << " " << e.payload; }
};

class RecordingEventSink : public core::hybrid::EventSink {
 public:
  std::expected<void, std::string> emit(std::string_view event, std::string_view payload) override {
    std::lock_guard lock(mutex_);
    if (failure_) return std::unexpected(*failure_);
    events_.push_back({std::string(event), std::string(payload)});
    changed_.notify_all();
    return {};
  }

  // An answer is recorded as any event; the page it was addressed to goes to answered_pages.
  std::expected<void, std::string> emit_answer(std::uint64_t page, std::string_view event,
                                               std::string_view payload) override {
    {
      std::lock_guard lock(mutex_);
      if (!failure_) answered_pages_.push_back(page);
    }
    return emit(event, payload);
  }

  // Every later emission fails with text (none: emissions succeed again).
  void fail_with(std::optional<std::string> text) {
    std::lock_guard lock(mutex_);
    failure_ = std::move(text);
  }

  std::vector<RecordedEvent> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

  // The page each recorded answer was addressed to, in order.
  std::vector<std::uint64_t> answered_pages() const {
    std::lock_guard lock(mutex_);
    return answered_pages_;
  }

  // Waits until at least count events were recorded; false when the time ran out.
  bool wait_for(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(5)) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return events_.size() >= count; });
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<RecordedEvent> events_;
  std::vector<std::uint64_t> answered_pages_;
  std::optional<std::string> failure_;
};

}  // namespace app::support
