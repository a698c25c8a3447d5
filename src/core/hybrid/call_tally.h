#pragma once
// The bridge's lines for calls that come by the thousand: a round of delay
// tests asks the extra core once per node and reports every delay back, and a
// big account has thousands of nodes. For the methods named here, the routine
// lines (the call and its success) are counted instead of written, and each
// method's count is written as one line once its calls pause (or every minute
// of a stream that does not pause); of a burst's failures only the first is
// written in full. So a round adds a few lines, whatever the number of nodes.
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <spdlog/logger.h>

namespace app::core::hybrid {

class CallTally : public std::enable_shared_from_this<CallTally> {
 public:
  struct Timing {
    // The calls paused this long: the count is written.
    std::chrono::milliseconds pause{2000};
    // A stream that never pauses is written this often.
    std::chrono::milliseconds longest{60000};
  };

  static std::shared_ptr<CallTally> create(std::vector<std::string> methods, spdlog::logger& log, Timing timing);

  // Whether the method's calls are counted rather than written line by line.
  bool covers(std::string_view method) const { return methods_.contains(method); }

  void called(std::string_view method);
  void answered(std::string_view method);
  // Counts a failure; true when it is the burst's first, to be written in full.
  bool failed(std::string_view method);

 private:
  struct Burst {
    std::uint64_t calls = 0;
    std::uint64_t answered = 0;
    std::uint64_t failed = 0;
    std::chrono::steady_clock::time_point first;
    std::chrono::steady_clock::time_point last;
    bool timer_armed = false;
  };

  CallTally(std::vector<std::string> methods, spdlog::logger& log, Timing timing);
  // Runs with the lock held: the burst of the method, a timer armed for it.
  Burst& touch(std::string_view method);
  void arm(const std::string& method, std::chrono::milliseconds after);
  void on_timer(const std::string& method);
  void write(const std::string& method, const Burst& burst);

  struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  const std::unordered_set<std::string, StringHash, std::equal_to<>> methods_;
  spdlog::logger& log_;
  const Timing timing_;
  std::mutex mutex_;  // held only to count
  std::unordered_map<std::string, Burst> bursts_;
};

}  // namespace app::core::hybrid
