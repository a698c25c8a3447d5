#pragma once
// Built only into test builds (MORVANE_TEST_HOOKS): lets a whole-app test
// block the main thread on purpose, to see the stuck watchdog end the process.
#include <csignal>

namespace app::core::test_hooks {

inline constexpr int block_main_thread_signal = SIGUSR2;

// From now on, the signal makes the main thread sleep for good.
void install_block_main_thread_trigger();

}  // namespace app::core::test_hooks
