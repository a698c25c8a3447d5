#pragma once
// A system proxy for tests: records every plan it is given and can be told to
// fail chosen calls.
#include <mutex>
#include <set>
#include <vector>

#include "platform/sysproxy.h"

namespace app::support {

class RecordingSystemProxy final : public platform::SystemProxy {
 public:
  std::expected<void, std::string> apply(const platform::ProxyPlan& plan) override {
    const std::lock_guard lock(mutex_);
    ++calls_;
    if (fail_all_ || failing_calls_.contains(calls_)) return std::unexpected(std::string("system call failed"));
    plans_.push_back(plan);
    return {};
  }

  // Call numbers count from 1 and include failed calls.
  void fail_call(int number) {
    const std::lock_guard lock(mutex_);
    failing_calls_.insert(number);
  }
  void fail_all(bool fail) {
    const std::lock_guard lock(mutex_);
    fail_all_ = fail;
  }
  // The plans that were applied successfully, in order.
  std::vector<platform::ProxyPlan> plans() const {
    const std::lock_guard lock(mutex_);
    return plans_;
  }
  int calls() const {
    const std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<platform::ProxyPlan> plans_;
  std::set<int> failing_calls_;
  bool fail_all_ = false;
  int calls_ = 0;
};

}  // namespace app::support
