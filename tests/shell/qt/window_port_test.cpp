/*
 * Runs the window port against a real MainWindow: first setting size and position and reading them
 * back, then following the start-up path with a saved position far off the screen. The port works
 * on a window the fixture owns, and the second test deletes that window midway to see what the
 * port answers without it.
 */
#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

#include "core/window/window.h"
#include "support/qt_application.h"
#include "shell/qt/window_port.h"
#include "support/temp_dir.h"

namespace app::shell {
namespace {

struct WindowPortTest : ::testing::Test {
  QApplication& application = support::qt_application();
  MainWindow* window = new MainWindow(new QWidget());
  QtWindowPort port{window};
  // A test may delete the window itself, but must then set the pointer to null, as deleting null
  // does nothing while a second delete would be undefined.
  ~WindowPortTest() override { delete window; }
};

TEST_F(WindowPortTest, LogicalChangesReadBackAsPhysicalValues) {
  // Fractions go to the nearest whole pixel instead of being cut off: 600.6 reads back as 601 and
  // 300.4 as 300. The scale factor is 1.0 here, so logical and physical values otherwise agree.
  ASSERT_TRUE(port.set_size({300.4, 600.6}));
  ASSERT_TRUE(port.set_position({10.2, 20}));
  const auto inner = port.inner_size();
  const auto outer = port.outer_position();
  ASSERT_TRUE(inner && outer);
  EXPECT_EQ(inner->width, 300);
  EXPECT_EQ(inner->height, 601);
  EXPECT_EQ(outer->x, 10);
  EXPECT_EQ(outer->y, 20);
  EXPECT_EQ(port.scale_factor(), 1.0);

  const auto monitor = port.current_monitor();
  ASSERT_TRUE(monitor && *monitor);
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  EXPECT_EQ((*monitor)->size.width, screen.width());
  EXPECT_EQ((*monitor)->size.height, screen.height());
}

TEST_F(WindowPortTest, StartUpShowsTheWindowFittedAndInsideItsScreen) {
  app::support::TempDir dir;
  enhance::setting::SettingManager settings(dir.path() / "setting.yaml");
  ASSERT_TRUE(settings.set_window_position({5000, 5000}, false));
  // The port is a fixture member, so the shared pointer gets a deleter that does nothing.
  core::window::WindowServices services{std::shared_ptr<core::window::WindowPort>(&port, [](auto*) {}),
                                        platform::make_frame_shadow(), &settings, nullptr};
  core::window::create_main_window(services, true);
  EXPECT_TRUE(window->isVisible());
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  // A screen 1080 high leaves the full 778, one 800 high allows only 728.
  EXPECT_EQ(window->height(), std::min(778, screen.height() - 72));
  // QRect::right() is left + width - 1, so the screen's real edge is one further.
  EXPECT_LE(window->x() + window->width(), screen.right() + 1);
  EXPECT_GE(window->x(), screen.left());
  EXPECT_GE(window->y(), screen.top());

  ASSERT_TRUE(core::window::save_window_position(services, false));
  EXPECT_EQ(settings.window_position()->x, window->x());

  window->close();  // refused: the shell hides it instead
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(port.build());
  delete window;
  window = nullptr;
  EXPECT_FALSE(port.exists());
  EXPECT_EQ(port.is_visible(), std::unexpected(std::string("failed to get window")));
}

}  // namespace
}  // namespace app::shell
