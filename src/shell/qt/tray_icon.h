#pragma once
// The tray icon and its menu. The icon is created without a menu; the tray's
// own code sets one later. Clicks on the icon and on the menu's items go to one
// handler, on the main thread.
#include <functional>
#include <memory>
#include <string>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <QIcon>
#include <QObject>
#include <QPointer>

#include "core/tray/port.h"

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace app::shell {

using TrayEventHandler = std::function<void(const core::tray::TrayEvent&)>;

class TrayIcon : public QObject {
  Q_OBJECT
 public:
  TrayIcon(TrayEventHandler handler, const QIcon& icon, QObject* parent);
  ~TrayIcon() override;

  // Main thread: the menu rendered anew, or one of its items changed.
  void set_menu(const core::tray::Menu& menu);
  void set_item_title(const std::string& id, const std::string& title);
  void set_item_selected(const std::string& id, bool selected);
  // Main thread: a warning the desktop shows beside the icon.
  void show_message(const std::string& text);

  // Logs, once logging runs, when the desktop shows no tray icons at all.
  static void report_missing_host();

  QSystemTrayIcon* icon() const { return icon_; }
  QMenu* menu() const { return menu_.get(); }
  // Forwards an event as if the icon had produced it.
  void dispatch(const core::tray::TrayEvent& event) const;

 private:
  void add_entries(QMenu* menu, const std::vector<core::tray::MenuEntry>& entries);
  void show_selected(QAction* action, bool selected);

  TrayEventHandler handler_;
  QSystemTrayIcon* icon_;
  std::unique_ptr<QMenu> menu_;
  std::unordered_map<std::string, QAction*> actions_;
  std::unordered_map<QAction*, bool> selected_;
};

// The tray as the tray's code reaches it, from any thread: the ids of the menu
// last set are known at once; the rendering itself is posted to the main thread.
class QtTrayPort final : public core::tray::TrayPort {
 public:
  // On the main thread: measures how many menu items the primary screen holds.
  explicit QtTrayPort(TrayIcon* icon);
  std::expected<void, std::string> set_menu(const core::tray::Menu& menu) override;
  bool contains(std::string_view id) override;
  std::expected<void, std::string> set_item_title(std::string_view id, std::string_view title) override;
  std::expected<void, std::string> set_item_selected(std::string_view id, bool selected) override;
  std::size_t menu_rows() override { return menu_rows_; }

 private:
  // Posts a change of the rendered menu; called with titles_mutex_ held.
  std::expected<void, std::string> post_change(std::function<void(TrayIcon&)> change);

  QPointer<TrayIcon> icon_;
  const std::size_t menu_rows_;
  // Each item's id and the title last given to it. Held while a change is
  // posted, so changes reach the main thread in the order they were made here.
  std::mutex titles_mutex_;
  std::unordered_map<std::string, std::string> titles_;
};

}  // namespace app::shell
