/*
 * Feeds RendererRestarts a series of renderer end times and checks the action each one yields.
 * Every case starts with a new object and passes its ends through on_end in order, because an
 * answer depends on the ends before it. Times are made-up clock points, so nothing waits.
 */
#include "shell/common/renderer_restarts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace app::shell {
namespace {

using namespace std::chrono_literals;
using Action = RendererRestarts::Action;

TEST(RendererRestarts, ReloadsUntilTheRendererEndsThreeTimesWithinAMinute) {
  struct Case {
    std::string name;
    std::vector<std::chrono::seconds> ends;  // since the first
    std::vector<Action> actions;
  };
  // In the sliding case the end at 61 s has left 0 s behind, but 62 s still sees 30 s and 61 s,
  // which makes three. An end exactly 60 s old no longer counts.
  for (const auto& c : std::vector<Case>{
           {"one end", {0s}, {Action::reload}},
           {"three quick ends", {0s, 1s, 2s}, {Action::reload, Action::reload, Action::give_up}},
           {"after giving up", {0s, 1s, 2s, 300s}, {Action::reload, Action::reload, Action::give_up, Action::given_up}},
           {"ends spread out", {0s, 40s, 80s, 120s}, {Action::reload, Action::reload, Action::reload, Action::reload}},
           {"the window slides", {0s, 30s, 61s, 62s}, {Action::reload, Action::reload, Action::reload, Action::give_up}},
           {"exactly a minute apart", {0s, 59s, 60s}, {Action::reload, Action::reload, Action::reload}},
       }) {
    SCOPED_TRACE(c.name);
    RendererRestarts restarts;
    const auto start = RendererRestarts::Clock::time_point{} + 1000h;
    std::vector<Action> actions;
    for (const auto end : c.ends) actions.push_back(restarts.on_end(start + end));
    EXPECT_EQ(actions, c.actions);
  }
}

}  // namespace
}  // namespace app::shell
