/*
 * Waits for one signal on the io context and then posts an endless sleep to the main thread.
 */
#include "core/test_hooks/block_main_thread.h"

#include <thread>

#include "runtime/logger.h"
#include "runtime/main_thread.h"
#include "runtime/pools.h"

namespace app::core::test_hooks {
namespace {

spdlog::logger& log() { return runtime::logger_of<"app::core::test_hooks::block_main_thread">(); }

void wait_for_signal(std::shared_ptr<runtime::asio::signal_set> signals) {
  // The handler owns a reference to the set, which keeps it alive while the wait is pending. The
  // wait is not renewed, so only the first signal is handled.
  signals->async_wait([signals](const boost::system::error_code& error, int) {
    if (error) return;
    log().warn("blocking the main thread on request");
    const auto posted = runtime::post_to_main([] {
      for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    });
    if (!posted) log().error("{}", posted.error());
  });
}

}  // namespace

void install_block_main_thread_trigger() {
  wait_for_signal(std::make_shared<runtime::asio::signal_set>(runtime::io(), block_main_thread_signal));
}

}  // namespace app::core::test_hooks
