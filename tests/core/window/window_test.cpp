/*
 * Checks how the main window is sized, kept on its monitor, shown, rebuilt and remembered. The
 * geometry tests compare computed sizes and places with literal numbers. The others run
 * create_main_window, finish_main_window and save_window_position against a recording window port,
 * whose list of calls proves the order of the steps. Delayed work goes into a list instead of a
 * timer, so a test runs it when it chooses. Settings live in a temporary directory, and log lines
 * are captured because many failures are logged rather than returned.
 */
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/log_capture.h"
#include "core/window/window.h"
#include "support/recording_window_port.h"
#include "support/temp_dir.h"

namespace app::core::window {
namespace {

// The height limit is the monitor's logical height less 72, and the width shrinks by the same
// factor. At 768 and scale 1.0 that gives 696, and 375 * 696 / 778 is about 335.48; 1080 at 1.5 is
// 720 logical, hence 648. The 850 case sits exactly on the limit, 850 - 72 = 778, and keeps the
// full size.
TEST(WindowGeometry, FitKeepsTheShapeOnShortMonitors) {
  struct Case {
    std::int64_t height;
    double scale;
    LogicalSize size;
  };
  for (const auto& c : {Case{1080, 1.0, {375, 778}}, Case{850, 1.0, {375, 778}},
                        Case{768, 1.0, {335.4755784061696, 696}}, Case{1080, 1.5, {312.3393316195373, 648}},
                        Case{900, 1.25, {312.3393316195373, 648}}, Case{2160, 2.0, {375, 778}}}) {
    SCOPED_TRACE(std::to_string(c.height) + " at " + std::to_string(c.scale));
    const auto size = fitted_size({{0, 0}, {1920, c.height}, c.scale});
    EXPECT_DOUBLE_EQ(size.width, c.size.width);
    EXPECT_DOUBLE_EQ(size.height, c.size.height);
  }
}

// Limits are worked out in logical units. On a 1920x1080 monitor x may reach 1920 - 375 = 1545 and
// y 1080 - 40 - (778 + 32) = 230. The monitor's origin shifts both, so the left one ends at -1920
// + 1920 - 375 = -375. In the scaled case physical 5500,1500 is about 3666.7,1000 logical and is
// pulled back to about 3464.7,230.
TEST(WindowGeometry, ClampKeepsTheWindowInsideTheMonitorItIsOn) {
  struct Case {
    const char* what;
    Monitor monitor;
    PhysicalSize inner;
    PhysicalPosition outer;
    double scale;
    LogicalPosition expected;
  };
  const Monitor first{{0, 0}, {1920, 1080}, 1.0};
  const Monitor left_of_first{{-1920, 0}, {1920, 1080}, 1.0};
  for (const auto& c : {
           Case{"above and left", first, {375, 778}, {-50, -20}, 1.0, {0, 0}},
           Case{"beyond right and bottom", first, {375, 778}, {1800, 500}, 1.0, {1545, 230}},
           Case{"inside", first, {375, 778}, {100, 100}, 1.0, {100, 100}},
           Case{"second monitor, left of it", left_of_first, {375, 778}, {-2000, 50}, 1.0, {-1920, 50}},
           Case{"second monitor, beyond its right", left_of_first, {375, 778}, {-100, 500}, 1.0, {-375, 230}},
           Case{"second monitor, inside", left_of_first, {375, 778}, {-1000, 100}, 1.0, {-1000, 100}},
           Case{"monitor below the first", {{0, 1080}, {1920, 1080}, 1.0}, {375, 778}, {10, 900}, 1.0, {10, 1080}},
           Case{"scaled", {{2880, 0}, {2880, 1620}, 1.5}, {563, 1167}, {5500, 1500}, 1.5,
                {1920 + 1920 - 563 / 1.5, 1080 - 40 - (1167 / 1.5 + 32)}},
           // Larger than the monitor: the top-left bound comes first, so the limit wins.
           Case{"too large", {{0, 0}, {300, 600}, 1.0}, {375, 778}, {10, 10}, 1.0, {-75, -250}},
       }) {
    SCOPED_TRACE(c.what);
    const auto position = clamped_position(c.monitor, c.inner, c.outer, c.scale);
    EXPECT_DOUBLE_EQ(position.x, c.expected.x);
    EXPECT_DOUBLE_EQ(position.y, c.expected.y);
  }
}

// Keeps the handles it is given and then fails each time, so an empty log afterwards shows that
// this failure is not reported. The margins are checked as a sum, not side by side.
class RecordingShadow final : public platform::FrameShadow {
 public:
  std::vector<std::uintptr_t> windows;
  std::expected<void, std::string> extend_frame(std::uintptr_t window, platform::FrameMargins margins) override {
    EXPECT_EQ(margins.left + margins.right + margins.top + margins.bottom, 4);
    windows.push_back(window);
    return std::unexpected(std::string("ignored"));
  }
};

struct MainWindowTest : ::testing::Test {
  support::TempDir dir;
  enhance::setting::SettingManager settings{dir.path() / "setting.yaml"};
  std::shared_ptr<support::RecordingWindowPort> window = std::make_shared<support::RecordingWindowPort>();
  std::shared_ptr<RecordingShadow> shadow = std::make_shared<RecordingShadow>();
  // Delayed actions wait here until a test calls them; nothing runs them by itself.
  std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> later;
  // Declared after the members it takes, since members are initialised in order of declaration.
  WindowServices services{window, shadow, &settings,
                          [this](std::chrono::milliseconds delay, std::function<void()> action) {
                            later.emplace_back(delay, std::move(action));
                          }};
  support::LogCapture log{"app::core::window"};

  using Calls = std::vector<std::string>;
};

TEST_F(MainWindowTest, StartUpFitsCentresClampsAndShows) {
  window->monitor = Monitor{{0, 0}, {1366, 768}, 1.0};
  create_main_window(services, true);
  // Centring alone would leave y at (768 - 696) / 2 = 36, but the limit is 768 - 40 - (696 + 32) =
  // 0, so the clamp moves the window to the top edge.
  EXPECT_EQ(window->calls, (Calls{"set_size 335.47557840616963x696", "center", "set_position 515,0", "unminimize",
                                  "show", "set_focus"}));
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(MainWindowTest, StartUpCentresTheWindowWhateverPlaceWasSaved) {
  // The saved place serves a window built anew; a start-up shows the existing one in the middle.
  ASSERT_TRUE(settings.set_window_position({1700.5, -30}, true));
  create_main_window(services, true);
  // The centred place, (1920 - 375) / 2 = 772.5 and (1080 - 778) / 2 = 151, lies within the
  // limits, so the clamp sets it again in whole pixels.
  EXPECT_EQ(window->calls, (Calls{"set_size 375x778", "center", "set_position 772,151", "unminimize", "show",
                                  "set_focus"}));
}

TEST_F(MainWindowTest, AWindowOnScreenIsLeftAloneAMinimisedOneIsBroughtBack) {
  window->visible = true;
  create_main_window(services, false);
  EXPECT_TRUE(window->calls.empty());

  // Being visible is not enough to be left alone: a minimised window is first clamped, from
  // 1800,500 to 1545,230, and then brought back.
  window->minimized = true;
  window->outer = {1800, 500};
  create_main_window(services, false);
  EXPECT_EQ(window->calls, (Calls{"set_position 1545,230", "unminimize", "show", "set_focus"}));
  EXPECT_FALSE(window->minimized);
}

TEST_F(MainWindowTest, AHiddenWindowComesBackWhereItWasWithoutResizingOrCentring) {
  window->outer = {640, 120};
  window->inner = {300, 600};
  create_main_window(services, false);
  // For a 300x600 window the limits are 1620 and 1080 - 40 - (600 + 32) = 408, so 640,120 is in
  // range and is set again unchanged.
  EXPECT_EQ(window->calls, (Calls{"set_position 640,120", "unminimize", "show", "set_focus"}));
}

TEST_F(MainWindowTest, FailedStepsAreLoggedAndTheNextStillRuns) {
  // Sizing and positioning log the port's own error text, whereas centring, unminimising, showing
  // and focusing log a fixed text and drop the cause.
  window->failures = {{"center", "no"}, {"unminimize", "no"}, {"show", "no"}, {"set_focus", "no"},
                      {"set_size", "size refused"}, {"outer_position", "position unknown"}};
  create_main_window(services, true);
  EXPECT_EQ(log.lines(), (Calls{"error size refused", "error set win center", "error position unknown",
                                "error set win unminimize", "error set win visible", "error set win focus"}));

  log.clear();
  // Unlike the steps above, an unknown visibility ends the call: one error is logged and no
  // further step runs.
  window->failures = {{"is_visible", "window gone"}};
  window->calls.clear();
  create_main_window(services, false);
  EXPECT_EQ(log.lines(), Calls{"error window gone"});
  EXPECT_TRUE(window->calls.empty());
}

TEST_F(MainWindowTest, NoMonitorMeansNoFitAndNoClamp) {
  window->monitor = std::nullopt;
  // A missing monitor and a failed monitor query both come back as success with nothing done.
  EXPECT_TRUE(fit_window_size(*window));
  EXPECT_TRUE(clamp_window_position(*window));
  window->failures = {{"current_monitor", "no screens"}};
  EXPECT_TRUE(fit_window_size(*window));
  EXPECT_TRUE(clamp_window_position(*window));
  EXPECT_TRUE(window->calls.empty());
}

TEST_F(MainWindowTest, AWindowThatIsGoneIsBuiltAgainAndShownLaterWithItsShadow) {
  window->present = false;
  ASSERT_TRUE(settings.set_window_position({100, 50}, true));
  create_main_window(services, false);
  // The saved place is set first and the clamp then sets it again, here unchanged. Showing is left
  // to the delayed action.
  EXPECT_EQ(window->calls, (Calls{"build", "set_size 375x778", "set_position 100,50", "set_position 100,50"}));
  ASSERT_EQ(later.size(), 1U);
  EXPECT_EQ(later[0].first, std::chrono::milliseconds(888));

  window->calls.clear();
  // A rebuilt window is shown before it is unminimised, the reverse of the order for an existing
  // one.
  later[0].second();
  EXPECT_EQ(shadow->windows, std::vector<std::uintptr_t>{42});
  EXPECT_EQ(window->calls, (Calls{"show", "unminimize", "set_focus"}));
  EXPECT_TRUE(log.lines().empty());

  window->handle = std::nullopt;
  finish_main_window(services);
  EXPECT_EQ(log.lines(), Calls{"error set win shadow"});
  window->present = false;
  finish_main_window(services);
  EXPECT_EQ(log.lines().back(), "error failed to create window, get_window is None");

  // Half a saved place is no place: the new window is centred.
  window->present = false;
  ASSERT_TRUE(settings.set_window_position({200, std::nullopt}, true));
  window->calls.clear();
  create_main_window(services, false);
  // Index 2 follows build and set_size, the spot where a complete saved place would give
  // set_position.
  EXPECT_EQ(window->calls.at(2), "center");

  window->present = false;
  window->failures = {{"build", "no display"}};
  window->calls.clear();
  create_main_window(services, true);
  EXPECT_EQ(log.lines().back(), "error failed to create window, no display");
  EXPECT_TRUE(window->calls.empty());
}

TEST_F(MainWindowTest, SavingStoresTheLogicalOuterPositionAndWritesOnlyChanges) {
  const auto file = dir.path() / "setting.yaml";
  // Physical 300,-150 at scale 1.5 is stored as 200,-100; negative coordinates are kept as they
  // are.
  window->scale = 1.5;
  window->outer = {300, -150};
  ASSERT_TRUE(save_window_position(services, true));
  const auto saved = settings.window_position();
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->x, 200);
  EXPECT_EQ(saved->y, -100);
  // With the file deleted, a second write would show: saving the same position succeeds without
  // bringing it back.
  ASSERT_TRUE(std::filesystem::remove(file));
  ASSERT_TRUE(save_window_position(services, true));
  EXPECT_FALSE(std::filesystem::exists(file));

  window->present = false;
  EXPECT_EQ(save_window_position(services, true), std::unexpected(std::string("failed to get window")));
  window->present = true;
  window->failures = {{"outer_position", "position unknown"}};
  EXPECT_EQ(save_window_position(services, true), std::unexpected(std::string("position unknown")));
}

}  // namespace
}  // namespace app::core::window
