/*
 * Builds the three kinds of menu entry and finds items by id. Each factory fills the fields of its
 * kind and leaves the others at their defaults, so entries built from the same values compare
 * equal.
 */
#include "core/tray/menu.h"

#include <utility>

namespace app::core::tray {

MenuEntry MenuEntry::item(std::string id, std::string title, bool selected, std::string accelerator) {
  MenuEntry entry;
  entry.id = std::move(id);
  entry.title = std::move(title);
  entry.selected = selected;
  entry.accelerator = std::move(accelerator);
  return entry;
}

MenuEntry MenuEntry::separator() {
  MenuEntry entry;
  entry.kind = Kind::separator;
  return entry;
}

MenuEntry MenuEntry::submenu(std::string title, std::vector<MenuEntry> entries) {
  MenuEntry entry;
  entry.kind = Kind::submenu;
  entry.title = std::move(title);
  entry.entries = std::move(entries);
  return entry;
}

// Searches depth first in menu order, so the first of several equal ids wins. The pointer leads
// into the menu's own vectors and is lost when they change.
const MenuEntry* find_item(const Menu& menu, std::string_view id) {
  for (const auto& entry : menu) {
    if (entry.kind == MenuEntry::Kind::item && entry.id == id) return &entry;
    if (entry.kind == MenuEntry::Kind::submenu) {
      if (const auto* found = find_item(entry.entries, id)) return found;
    }
  }
  return nullptr;
}

MenuEntry* find_item(Menu& menu, std::string_view id) {
  // Without as_const this overload would call itself forever.
  return const_cast<MenuEntry*>(find_item(std::as_const(menu), id));
}

}  // namespace app::core::tray
