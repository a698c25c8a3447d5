#pragma once
// What the tray needs of the desktop's tray icon: its menu replaced whole, its
// items found by id and changed one by one, and the clicks it reports. The
// desktop shell implements it; tests use a recording double.
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "core/tray/menu.h"

namespace app::core::tray {

struct TrayEvent {
  enum class Kind { left_click, menu_item };
  Kind kind = Kind::left_click;
  std::string item_id;  // menu_item: the clicked item's id
};

// Every operation may be called from any thread; changes are requests that
// the desktop carries out in order.
class TrayPort {
 public:
  virtual ~TrayPort() = default;
  virtual std::expected<void, std::string> set_menu(const Menu& menu) = 0;
  // Whether the menu last set has an item with this id.
  virtual bool contains(std::string_view id) = 0;
  virtual std::expected<void, std::string> set_item_title(std::string_view id, std::string_view title) = 0;
  virtual std::expected<void, std::string> set_item_selected(std::string_view id, bool selected) = 0;
  // How many items one menu shows in a single column on the screen.
  virtual std::size_t menu_rows() = 0;
};

}  // namespace app::core::tray
