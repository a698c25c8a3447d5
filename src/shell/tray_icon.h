#pragma once
// The tray icon. It is created without a menu; the tray's own code fills the
// menu later. Its events go to one handler on the main thread.
#include <functional>
#include <string>

#include <QObject>

class QSystemTrayIcon;

namespace app::shell {

struct TrayEvent {
  enum class Kind { left_click, menu_item };
  Kind kind = Kind::left_click;
  std::string item_id;  // for menu_item
};

using TrayEventHandler = std::function<void(const TrayEvent&)>;

class TrayIcon : public QObject {
  Q_OBJECT
 public:
  TrayIcon(TrayEventHandler handler, QObject* parent);
  QSystemTrayIcon* icon() const { return icon_; }
  // Forwards an event as if the icon had produced it (menu items use this).
  void dispatch(const TrayEvent& event) const;

 private:
  TrayEventHandler handler_;
  QSystemTrayIcon* icon_;
};

}  // namespace app::shell
