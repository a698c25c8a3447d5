#pragma once
// The tray's menu as plain data: what the desktop's tray renders, built and
// compared without any toolkit.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app::core::tray {

struct MenuEntry {
  enum class Kind { item, separator, submenu };

  Kind kind = Kind::item;
  std::string id;           // item: how clicks and later changes find it
  std::string title;        // item and submenu, shown as written
  bool enabled = true;      // item and submenu
  bool selected = false;    // item: carries a check mark
  std::string accelerator;  // item: such as "CmdOrControl+Q"; empty for none
  std::vector<MenuEntry> entries;  // submenu

  static MenuEntry item(std::string id, std::string title, bool selected = false, std::string accelerator = {});
  static MenuEntry separator();
  static MenuEntry submenu(std::string title, std::vector<MenuEntry> entries);

  friend bool operator==(const MenuEntry&, const MenuEntry&) = default;
};

using Menu = std::vector<MenuEntry>;

// The item with this id anywhere in the menu, submenus included.
const MenuEntry* find_item(const Menu& menu, std::string_view id);
MenuEntry* find_item(Menu& menu, std::string_view id);

}  // namespace app::core::tray
