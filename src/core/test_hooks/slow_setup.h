#pragma once
// Built only into test builds (MORVANE_TEST_HOOKS): makes the core part of the
// setup step slow on request (MORVANE_TEST_SETUP_DELAY_MS), as a first copy of
// large resource files is, so a whole-app test can see the page served meanwhile.
namespace app::core::test_hooks {

void delay_setup_if_asked();

}  // namespace app::core::test_hooks
