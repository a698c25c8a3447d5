#include "shell/qt/termination_signals.h"

#include <atomic>
#include <csignal>
#include <memory>
#include <thread>

#include "runtime/logger.h"
#include "runtime/main_thread.h"
#include "runtime/pools.h"
#include "shell/qt/exit_path.h"

namespace app::shell {
namespace {

spdlog::logger& log() { return runtime::logger_of<"app::utils::app">(); }

void wait_for_signal(std::shared_ptr<runtime::asio::signal_set> signals) {
  signals->async_wait([signals](const boost::system::error_code& error, int signal) {
    if (error) return;
    // A second signal while the exit path runs changes nothing.
    wait_for_signal(signals);
    static std::atomic<bool> exiting = false;
    if (exiting.exchange(true)) return;
    log().info("signal {} received, exiting", signal);
    // The exit path blocks a thread other than the main one until the process
    // ends, so it runs on the main thread, or on a thread of its own when the
    // main thread cannot take it.
    if (!runtime::post_to_main([] { clean_and_exit(); })) std::thread([] { clean_and_exit(); }).detach();
  });
}

}  // namespace

void end_on_termination_signals() {
  wait_for_signal(std::make_shared<runtime::asio::signal_set>(runtime::io(), SIGINT, SIGTERM, SIGHUP));
}

}  // namespace app::shell
