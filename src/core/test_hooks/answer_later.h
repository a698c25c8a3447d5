#pragma once
// Built only into test builds (MORVANE_TEST_HOOKS): a native method that
// answers after a pause, so that a whole-app test can hold a page call open
// while it does something else to the page.
#include <string_view>

namespace app::core::test_hooks {

// Takes a number of milliseconds (at most 10 s) and answers it back once they have passed.
inline constexpr std::string_view answer_later_method = "native::test::answerLater";

void register_answer_later_method();

}  // namespace app::core::test_hooks
