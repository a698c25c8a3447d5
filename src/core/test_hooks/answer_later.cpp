/*
 * Registers a native method whose reply is a coroutine: the handler checks and clamps the
 * parameter, and the coroutine waits on a timer, blocking no thread, before it returns the number.
 */
#include "core/test_hooks/answer_later.h"

#include <algorithm>
#include <chrono>

#include "core/hybrid.h"
#include "runtime/logger.h"
#include "runtime/pools.h"

namespace app::core::test_hooks {
namespace {

spdlog::logger& log() { return runtime::logger_of<"app::core::test_hooks::answer_later">(); }

hybrid::NativeTask answer_after(double milliseconds) {
  runtime::asio::steady_timer timer(co_await runtime::asio::this_coro::executor);
  // The cast drops the fraction: 1500.7 waits 1500 ms, yet the answer is 1500.7.
  timer.expires_after(std::chrono::milliseconds(static_cast<std::int64_t>(milliseconds)));
  co_await timer.async_wait(runtime::asio::use_awaitable);
  co_return hybrid::NativeValue(hybrid::HybridValue::number(milliseconds));
}

}  // namespace

void register_answer_later_method() {
  auto registered = hybrid::register_native_method(
      std::string(answer_later_method), [](hybrid::NativeValue param, hybrid::ProgressCallback) -> hybrid::HandlerResult {
        const auto* milliseconds = param ? param->as_number() : nullptr;
        if (milliseconds == nullptr) return std::unexpected(std::string("a number of milliseconds is expected"));
        // The answer is the clamped number: 25000 waits for and returns 10000, and -5 returns 0.
        return hybrid::HandlerReply::task(answer_after(std::clamp(*milliseconds, 0.0, 10000.0)));
      });
  if (!registered) log().error("{}", registered.error());
}

}  // namespace app::core::test_hooks
