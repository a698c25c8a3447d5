/*
 * Connects the page and its window in both directions. Commands go through one shared wrapper that
 * checks for the window, runs a small action on it and answers null. The other way, an event
 * filter on the window reports activation changes to the page.
 */
#include "shell/qt/desktop/window.h"

#include <QEvent>

#include "runtime/logger.h"
#include "shell/qt/main_window.h"
#include "shell/qt/page_events.h"

namespace app::shell::desktop::window {

using records::JsonValue;

namespace {

spdlog::logger& log() { return runtime::logger_of<"app::shell::desktop::window">(); }

// Turns the window's activation changes into the page's focus and blur events.
class FocusWatcher : public QObject {
 public:
  FocusWatcher(QObject* window, std::shared_ptr<PageEvents> events) : QObject(window), events_(std::move(events)) {
    window->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate) {
      auto sent = events_->emit_without_payload(event->type() == QEvent::WindowActivate ? "window://focus"
                                                                                        : "window://blur");
      if (!sent) log().error("{}", sent.error());
    }
    // The filter only watches: the event goes on to the window as usual, even when sending to the
    // page failed.
    return QObject::eventFilter(watched, event);
  }

 private:
  std::shared_ptr<PageEvents> events_;
};

}  // namespace

void register_commands(CommandTable& table, const WindowCommandContext& context) {
  MainWindow* main = context.window;
  // The window is the watcher's parent and frees it, so the pointer need not be kept.
  if (main && context.events) new FocusWatcher(main, context.events);
  // Takes a plain function pointer, so only lambdas without captures fit; the window reaches them
  // as an argument, after the null check.
  auto on_window = [main](void (*action)(MainWindow&)) {
    return [main, action](const JsonValue&, Reply reply) {
      if (!main) return reply(std::unexpected(std::string("failed to get window")));
      action(*main);
      reply(JsonValue(nullptr));
    };
  };
  // showNormal would also show a hidden window, hence the check first.
  table.add("window|unminimize", on_window([](MainWindow& w) {
              if (w.isMinimized()) w.showNormal();
            }));
  table.add("window|show", on_window([](MainWindow& w) { w.show(); }));
  // raise changes only the stacking order; activateWindow asks for the keyboard focus.
  table.add("window|set_focus", on_window([](MainWindow& w) {
              w.raise();
              w.activateWindow();
            }));
}

}  // namespace app::shell::desktop::window
