#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>
#include <gtest/gtest.h>

#include "runtime/main_thread.h"
#include "shell/common/menu_text.h"
#include "shell/qt/qt_main_thread.h"
#include "shell/qt/tray_icon.h"
#include "support/eventually.h"
#include "support/qt_application.h"

namespace app::shell {
namespace {

using core::tray::MenuEntry;
using core::tray::TrayEvent;

TEST(TrayMenuText, TitlesShowAsWritten) {
  struct Case {
    const char* title;
    const char* text;
  };
  for (const auto& c : {Case{"Tokyo 01", "Tokyo 01"}, Case{"R&D", "R&&D"}, Case{"&&", "&&&&"},
                        Case{"snake_case _x", "snake_case _x"}, Case{"Tokyo\t      88ms", "Tokyo          88ms"},
                        Case{"東京 &\t", "東京 &&    "}, Case{"", ""}}) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(menu_text(c.title), c.text);
  }
  EXPECT_EQ(key_sequence_text("CmdOrControl+Q"), "Ctrl+Q");
  EXPECT_EQ(key_sequence_text("CommandOrControl+Shift+Q"), "Ctrl+Shift+Q");
  EXPECT_EQ(key_sequence_text("Alt+F4"), "Alt+F4");
}

struct TrayIconTest : ::testing::Test {
  QApplication& application = support::qt_application();
  std::vector<std::string> events;
  TrayIcon icon{[this](const TrayEvent& e) {
                  events.push_back(e.kind == TrayEvent::Kind::left_click ? "left click" : "item " + e.item_id);
                },
                QIcon(), nullptr};

  static core::tray::Menu menu() {
    return {MenuEntry::item("open_window", "Dashboard"),
            MenuEntry::separator(),
            MenuEntry::item("mode_rule", "Rule Mode", true),
            MenuEntry::submenu("Proxies & more", {MenuEntry::item("proxy_a", "R&D_1\t      88ms")}),
            MenuEntry::item("quit", "Quit", false, "CmdOrControl+Q")};
  }
  QAction* action(const QString& text) const {
    for (QMenu* m : {icon.menu(), icon.menu()->actions()[3]->menu()}) {
      for (QAction* a : m->actions())
        if (a->text() == text) return a;
    }
    ADD_FAILURE() << text.toStdString();
    return nullptr;
  }
};

TEST_F(TrayIconTest, RendersTheModelWithTitlesAsWrittenAndOnlyCheckedItemsCheckable) {
  icon.set_menu(menu());
  const auto actions = icon.menu()->actions();
  ASSERT_EQ(actions.size(), 5);
  EXPECT_TRUE(actions[1]->isSeparator());
  EXPECT_EQ(actions[3]->text(), "Proxies && more");
  ASSERT_NE(actions[3]->menu(), nullptr);
  EXPECT_EQ(actions[3]->menu()->actions()[0]->text(), "R&&D_1          88ms");
  EXPECT_EQ(actions[4]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
  EXPECT_TRUE(action("Rule Mode")->isChecked());
  EXPECT_FALSE(action("Dashboard")->isCheckable());
  EXPECT_EQ(icon.icon()->contextMenu(), icon.menu());
}

TEST_F(TrayIconTest, ClicksReportTheirIdAndLeaveTheMarksToTheTray) {
  icon.set_menu(menu());
  action("Rule Mode")->trigger();
  action("R&&D_1          88ms")->trigger();
  icon.dispatch({TrayEvent::Kind::left_click, {}});
  EXPECT_EQ(events, (std::vector<std::string>{"item mode_rule", "item proxy_a", "left click"}));
  EXPECT_TRUE(action("Rule Mode")->isChecked());

  icon.set_item_selected("mode_rule", false);
  icon.set_item_selected("open_window", true);
  icon.set_item_title("proxy_a", "R&D_1\t      -");
  EXPECT_FALSE(action("Rule Mode")->isChecked());
  EXPECT_TRUE(action("Dashboard")->isChecked());
  action("Dashboard")->trigger();
  EXPECT_TRUE(action("Dashboard")->isChecked());
  EXPECT_NE(action("R&&D_1          -"), nullptr);
}

TEST_F(TrayIconTest, ThePortKnowsTheItemsAtOnceAndRendersOnTheMainThread) {
  QtTrayPort port(&icon);
  EXPECT_FALSE(port.contains("quit"));
  ASSERT_TRUE(port.set_menu(menu()));
  EXPECT_TRUE(port.contains("quit"));
  EXPECT_TRUE(port.contains("proxy_a"));
  EXPECT_FALSE(port.contains("Proxies & more"));
  ASSERT_TRUE(port.set_item_title("quit", "Exit"));
  EXPECT_EQ(port.set_item_title("nothing", "x"), std::unexpected(std::string("the tray menu has no item nothing")));
  EXPECT_EQ(icon.menu(), nullptr);  // nothing rendered before the loop runs
  support::run_posted();
  EXPECT_NE(action("Exit"), nullptr);
}

TEST_F(TrayIconTest, AnUnchangedTitleIsNotSentToTheMainThread) {
  QtTrayPort port(&icon);
  ASSERT_TRUE(port.set_menu(menu()));
  support::run_posted();
  // A mark on the rendered item shows whether anything reached it since.
  action("Quit")->setText("marked");
  ASSERT_TRUE(port.set_item_title("quit", "Quit"));  // the title the menu was built with
  support::run_posted();
  EXPECT_NE(action("marked"), nullptr);

  ASSERT_TRUE(port.set_item_title("quit", "Exit"));
  support::run_posted();
  ASSERT_NE(action("Exit"), nullptr);
  action("Exit")->setText("marked");
  ASSERT_TRUE(port.set_item_title("quit", "Exit"));
  support::run_posted();
  EXPECT_NE(action("marked"), nullptr);

  // A new menu starts from its own titles.
  ASSERT_TRUE(port.set_menu(menu()));
  ASSERT_TRUE(port.set_item_title("quit", "Exit"));
  support::run_posted();
  EXPECT_NE(action("Exit"), nullptr);
}

// Holds the first post it is given until released, so a test can put another
// thread's change between a change to the port and its rendering.
class PausingMainThread final : public runtime::MainThread {
 public:
  std::expected<void, std::string> post(runtime::MainAction action) override {
    if (!paused_one_.exchange(true)) {
      entered_.set_value();
      released_.wait();
    }
    return real_.post(std::move(action));
  }
  void wait_entered() { entered_.get_future().wait(); }
  void release() { release_.set_value(); }

 private:
  QtMainThread real_;
  std::atomic<bool> paused_one_{false};
  std::promise<void> entered_;
  std::promise<void> release_;
  std::shared_future<void> released_ = release_.get_future().share();
};

// A traffic update and a new menu from two threads: whichever the desktop
// renders last, the port's cache of titles must hold what the menu shows, or
// the next update with the cached text is dropped and the line sticks on an
// old speed. Each case holds one thread's change between the port and the
// main thread while the other thread makes its change.
TEST_F(TrayIconTest, ATitleRacingANewMenuLeavesTheCacheAsTheMenuShows) {
  using namespace std::chrono_literals;
  const auto traffic_menu = [](const char* title) { return core::tray::Menu{MenuEntry::item("traffic", title)}; };
  for (const bool title_held : {true, false}) {
    SCOPED_TRACE(title_held ? "the title's change held" : "the new menu held");
    QtTrayPort port(&icon);
    ASSERT_TRUE(port.set_menu(traffic_menu("1B")));
    support::run_posted();

    auto pausing = std::make_shared<PausingMainThread>();
    runtime::install_main_thread(pausing);
    const std::function<void()> set_title = [&] { (void)port.set_item_title("traffic", "9KB"); };
    const std::function<void()> set_menu = [&] { (void)port.set_menu(traffic_menu("0B")); };
    std::thread held(title_held ? set_title : set_menu);
    pausing->wait_entered();
    std::atomic<bool> other_done{false};
    std::thread other([&] {
      title_held ? set_menu() : set_title();
      other_done = true;
    });
    // With one rule for both the other thread waits for the held one, so this
    // wait ends by its limit; without it the other change overtakes.
    (void)support::eventually([&] { return other_done.load(); }, 300ms, 1ms);
    pausing->release();
    held.join();
    other.join();
    runtime::install_main_thread(std::make_shared<QtMainThread>());
    support::run_posted();

    // The line shows one of the two; an update to the other must reach it.
    const auto shown = [&] { return icon.menu()->actions()[0]->text().toStdString(); };
    const std::string before = shown();
    ASSERT_TRUE(before == "0B" || before == "9KB") << before;
    const std::string next = before == "0B" ? "9KB" : "0B";
    ASSERT_TRUE(port.set_item_title("traffic", next));
    support::run_posted();
    EXPECT_EQ(shown(), next);
  }
}

}  // namespace
}  // namespace app::shell
