#include "shell/qt/tray_icon.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>

#include "runtime/logger.h"
#include "runtime/main_thread.h"
#include "runtime/task_guard.h"
#include "shell/common/menu_text.h"

namespace app::shell {
namespace {

spdlog::logger& log() { return runtime::logger_of<"app::shell::tray_icon">(); }

using core::tray::MenuEntry;
using core::tray::TrayEvent;

QString qt_text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Every item's id with the title it is built with.
void collect_titles(const std::vector<MenuEntry>& entries, std::unordered_map<std::string, std::string>& titles) {
  for (const auto& entry : entries) {
    if (entry.kind == MenuEntry::Kind::item) titles.insert_or_assign(entry.id, entry.title);
    if (entry.kind == MenuEntry::Kind::submenu) collect_titles(entry.entries, titles);
  }
}

// How many items of this style's menus fit one above the other on the
// primary screen, with a tenth of its height left for the menu's frame and
// the panel. Without a screen, as many as a small one holds.
std::size_t rows_on_screen() {
  constexpr std::size_t small_screen_rows = 24;
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return small_screen_rows;
  // A menu's height grows by one item's height per item.
  QMenu probe;
  probe.addAction(QStringLiteral("Xg"));
  const int one = probe.sizeHint().height();
  probe.addAction(QStringLiteral("Xg"));
  const int item = probe.sizeHint().height() - one;
  if (item <= 0) return small_screen_rows;
  const int usable = screen->availableGeometry().height() * 9 / 10;
  return static_cast<std::size_t>(std::max(usable / item, 1));
}

}  // namespace

TrayIcon::TrayIcon(TrayEventHandler handler, const QIcon& icon, QObject* parent)
    : QObject(parent), handler_(std::move(handler)), icon_(new QSystemTrayIcon(icon, this)) {
  connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    // Only a left click opens the window; the menu is the desktop's business on a right click.
    if (reason == QSystemTrayIcon::Trigger) dispatch({TrayEvent::Kind::left_click, {}});
  });
  icon_->show();
}

TrayIcon::~TrayIcon() = default;

void TrayIcon::report_missing_host() {
  // The icon reports itself visible even with no tray host, so ask for the host.
  if (!QSystemTrayIcon::isSystemTrayAvailable())
    log()
        .warn("no system tray on this desktop: the icon is not shown; starting the client again shows its window");
}

void TrayIcon::dispatch(const TrayEvent& event) const {
  if (handler_) runtime::run_guarded([&] { handler_(event); });
}

void TrayIcon::show_selected(QAction* action, bool selected) {
  // Only a checked item carries a check box, as in a menu whose items merely carry a check mark.
  action->setCheckable(selected);
  action->setChecked(selected);
  selected_[action] = selected;
}

void TrayIcon::add_entries(QMenu* menu, const std::vector<MenuEntry>& entries) {
  for (const auto& entry : entries) {
    switch (entry.kind) {
      case MenuEntry::Kind::separator: menu->addSeparator(); break;
      case MenuEntry::Kind::submenu: {
        QMenu* sub = menu->addMenu(qt_text(menu_text(entry.title)));
        sub->setEnabled(entry.enabled);
        add_entries(sub, entry.entries);
        break;
      }
      case MenuEntry::Kind::item: {
        QAction* action = menu->addAction(qt_text(menu_text(entry.title)));
        action->setEnabled(entry.enabled);
        if (!entry.accelerator.empty())
          action->setShortcut(QKeySequence::fromString(qt_text(key_sequence_text(entry.accelerator))));
        show_selected(action, entry.selected);
        actions_.emplace(entry.id, action);
        connect(action, &QAction::triggered, this, [this, action, id = entry.id] {
          // A click flips a checkable action; the mark only moves when the tray's state says so.
          action->setChecked(selected_[action]);
          dispatch({TrayEvent::Kind::menu_item, id});
        });
        break;
      }
    }
  }
}

void TrayIcon::set_menu(const core::tray::Menu& menu) {
  auto fresh = std::make_unique<QMenu>();
  actions_.clear();
  selected_.clear();
  add_entries(fresh.get(), menu);
  icon_->setContextMenu(fresh.get());
  // The old menu may be the one whose click led here: it goes once control returns to the loop.
  if (menu_) menu_.release()->deleteLater();
  menu_ = std::move(fresh);
}

void TrayIcon::set_item_title(const std::string& id, const std::string& title) {
  if (auto found = actions_.find(id); found != actions_.end()) found->second->setText(qt_text(menu_text(title)));
}

void TrayIcon::set_item_selected(const std::string& id, bool selected) {
  if (auto found = actions_.find(id); found != actions_.end()) show_selected(found->second, selected);
}

void TrayIcon::show_message(const std::string& text) {
  icon_->showMessage(QApplication::applicationDisplayName(), qt_text(text), QSystemTrayIcon::Warning);
}

QtTrayPort::QtTrayPort(TrayIcon* icon) : icon_(icon), menu_rows_(rows_on_screen()) {}

// The cache and the rendering change under one rule: every change is posted
// while the titles' lock is held, so the main thread applies the changes in the
// order the cache took them, and once it has run them the menu shows what the
// cache holds. (Posting after the lock let a title change and a new menu
// overtake each other: the cache then held the new menu's title while the
// screen showed the other, and the next update with the cached text was dropped.)
std::expected<void, std::string> QtTrayPort::set_menu(const core::tray::Menu& menu) {
  std::lock_guard lock(titles_mutex_);
  titles_.clear();
  collect_titles(menu, titles_);
  return runtime::post_to_main([icon = icon_, menu] {
    if (icon) icon->set_menu(menu);
  });
}

bool QtTrayPort::contains(std::string_view id) {
  std::lock_guard lock(titles_mutex_);
  return titles_.contains(std::string(id));
}

std::expected<void, std::string> QtTrayPort::post_change(std::function<void(TrayIcon&)> change) {
  return runtime::post_to_main([icon = icon_, change = std::move(change)] {
    if (icon) change(*icon);
  });
}

std::expected<void, std::string> QtTrayPort::set_item_title(std::string_view id, std::string_view title) {
  std::lock_guard lock(titles_mutex_);
  const auto found = titles_.find(std::string(id));
  if (found == titles_.end()) return std::unexpected("the tray menu has no item " + std::string(id));
  // The traffic line is set every second, mostly to what it shows already:
  // an unchanged title does not wake the main thread.
  if (found->second == title) return {};
  found->second = title;
  return post_change([id = std::string(id), title = std::string(title)](TrayIcon& icon) {
    icon.set_item_title(id, title);
  });
}

std::expected<void, std::string> QtTrayPort::set_item_selected(std::string_view id, bool selected) {
  std::lock_guard lock(titles_mutex_);
  if (!titles_.contains(std::string(id))) return std::unexpected("the tray menu has no item " + std::string(id));
  return post_change([id = std::string(id), selected](TrayIcon& icon) { icon.set_item_selected(id, selected); });
}

}  // namespace app::shell
