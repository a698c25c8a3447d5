#include "shell/qt/exit_path.h"

#include <chrono>
#include <cstdio>
#include <atomic>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>

#include <spdlog/spdlog.h>

#include <QCoreApplication>
#include <QThread>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "runtime/logger.h"
#include "runtime/main_thread.h"
#include "runtime/task_guard.h"
#include "shell/qt/shell.h"

namespace app::shell {
namespace {

std::mutex steps_mutex;
ExitSteps installed_steps;
std::atomic<bool> exit_started = false;

spdlog::logger& log() { return runtime::logger_of<"app::utils::app">(); }

ExitSteps steps() {
  std::lock_guard lock(steps_mutex);
  return installed_steps;
}

bool on_main_thread() {
  auto* application = QCoreApplication::instance();
  return application && QThread::currentThread() == application->thread();
}

// A stuck main thread must not keep the proxy switched on or the cores running,
// so a caller elsewhere waits this long for each window step and then goes on.
constexpr auto window_step_limit = std::chrono::milliseconds(1500);
// Longest the orderly end of the web engine may take before the process just ends.
constexpr auto teardown_limit = std::chrono::seconds(5);

void run_on_main_bounded(std::function<void()> step) {
  if (on_main_thread()) {
    step();
    return;
  }
  auto done = std::make_shared<std::promise<void>>();
  auto finished = done->get_future();
  const auto posted = runtime::post_to_main([step = std::move(step), done] {
    step();
    done->set_value();
  });
  if (!posted) {
    log().error("{}", posted.error());
    return;
  }
  if (finished.wait_for(window_step_limit) != std::future_status::ready)
    log().error("the main thread did not answer within {} ms; going on", window_step_limit.count());
}

void save_position() {
  const auto installed = steps();
  auto saved = installed.save_window_position ? installed.save_window_position()
                                              : std::unexpected(std::string("failed to get window"));
  if (!saved) log().error("{}", saved.error());
}

void process_steps() {
  const auto installed = steps();
  if (installed.stop_system_proxy_guard) runtime::run_guarded(installed.stop_system_proxy_guard);
  if (installed.system_proxy_off) {
    runtime::run_guarded([&] {
      if (auto off = installed.system_proxy_off(); !off) log().error("{}", off.error());
    });
  }
  if (installed.stop_main_core) runtime::run_guarded(installed.stop_main_core);
  if (installed.kill_child_processes) runtime::run_guarded(installed.kill_child_processes);
}

[[noreturn]] void end_now(int status) {
  spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& logger) { logger->flush(); });
  std::fflush(stdout);
  std::fflush(stderr);
#if defined(__SANITIZE_ADDRESS__)
  // The leak checker runs only at a normal exit, which the client never takes: a build with
  // AddressSanitizer looks for leaks here.
  __lsan_do_leak_check();
#endif
  // The pools' threads and the engine's objects are not unwound: the process ends here.
  std::_Exit(status);
}

void arm_teardown_limit(int status) {
  std::thread([status] {
    std::this_thread::sleep_for(teardown_limit);
    end_now(status);
  }).detach();
}

}  // namespace

void install_exit_steps(ExitSteps new_steps) {
  std::lock_guard lock(steps_mutex);
  installed_steps = std::move(new_steps);
}

void clean_and_exit() {
  exit_started = true;
  log().info("app clean_and_exit");
  run_on_main_bounded(save_position);
  process_steps();
  arm_teardown_limit(0);
  // Ending the event loop lets the web engine write the page's storage before
  // the process goes; main() then ends the process.
  run_on_main_bounded([] {
    if (auto* shell = current_shell()) shell->close_windows();
    QCoreApplication::exit(0);
  });
  if (on_main_thread()) return;
  // Off the main thread nothing returns: the teardown limit ends the process
  // if the main thread never gets there.
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

void exit_path_after_loop() {
  arm_teardown_limit(0);
  if (exit_started.exchange(true)) return;
  log().info("app clean_and_exit");
  save_position();
  process_steps();
}

void end_process(int status) { end_now(status); }

}  // namespace app::shell
