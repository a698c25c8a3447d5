#pragma once
// Collects what one log target writes, as "<level> <message>" lines.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <spdlog/sinks/base_sink.h>

#include "runtime/logger.h"

namespace app::support {

class LogCapture {
 public:
  explicit LogCapture(std::string_view target) : logger_(runtime::logger(target)), sink_(std::make_shared<Sink>()) {
    logger_->sinks().push_back(sink_);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  // The sink stays in the logger's list, only stopped: a thread of the code under test may still be
  // logging through that list, which spdlog does not guard against changes, and a sink taken out of
  // it could be freed while that thread writes into it.
  ~LogCapture() {
    const std::lock_guard lock(sink_->lines_mutex);
    sink_->stopped = true;
  }

  std::vector<std::string> lines() {
    const std::lock_guard lock(sink_->lines_mutex);
    return sink_->lines;
  }
  void clear() {
    const std::lock_guard lock(sink_->lines_mutex);
    sink_->lines.clear();
  }

 private:
  struct Sink : spdlog::sinks::base_sink<std::mutex> {
    std::mutex lines_mutex;
    std::vector<std::string> lines;
    bool stopped = false;
    void sink_it_(const spdlog::details::log_msg& message) override {
      const std::lock_guard lock(lines_mutex);
      if (stopped) return;
      lines.push_back(std::string(spdlog::level::to_string_view(message.level).data()) + " " +
                      std::string(message.payload.data(), message.payload.size()));
    }
    void flush_() override {}
  };

  std::shared_ptr<spdlog::logger> logger_;
  std::shared_ptr<Sink> sink_;
};

}  // namespace app::support
