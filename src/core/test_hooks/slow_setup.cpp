/*
 * Puts the calling thread to sleep for the milliseconds named in an environment variable.
 */
#include "core/test_hooks/slow_setup.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "runtime/logger.h"

namespace app::core::test_hooks {
namespace {

spdlog::logger& log() { return runtime::logger_of<"app::core::test_hooks::slow_setup">(); }

}  // namespace

void delay_setup_if_asked() {
  const char* text = std::getenv("MORVANE_TEST_SETUP_DELAY_MS");
  if (text == nullptr) return;
  // Text without leading digits gives 0 and so no delay, while "250ms" reads as 250.
  const long milliseconds = std::strtol(text, nullptr, 10);
  if (milliseconds <= 0) return;
  log().warn("setup step delayed by {} ms on request", milliseconds);
  // Capped at one minute: 90000 sleeps 60000 ms, although the log names 90000.
  std::this_thread::sleep_for(std::chrono::milliseconds(std::min(milliseconds, 60000L)));
}

}  // namespace app::core::test_hooks
