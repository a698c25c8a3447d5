#pragma once
// Polling for something another thread or process brings about, within a limit.
#include <chrono>
#include <thread>

namespace app::support {

// Polls condition until it holds (true) or limit passes (false). The limit
// only ends a wait that has failed already: on a busy machine starting a
// program or a core alone can take many seconds, so the default is generous.
template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(60),
                std::chrono::milliseconds step = std::chrono::milliseconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(step);
  }
  return true;
}

}  // namespace app::support
