#pragma once
// The layout of the tray's menu: its fixed items in order and the server part
// built from the page's server list.
#include <cstddef>
#include <string_view>
#include <vector>

#include "core/tray/menu.h"
#include "core/tray/state.h"
#include "records/replies.h"
#include "records/server_list.h"

namespace app::core::tray {

// The server part for a server list: each label's nodes from its first filter
// with id 1, every delay unknown, the nodes named active_name selected.
std::vector<LabelMenu> label_menus_of(const records::ServerLabels& labels, std::string_view active_name);

// The fewest rows a menu is given, whatever the screen: fewer would nest the
// pages deeper than anyone wants to walk.
inline constexpr std::size_t min_menu_rows = 8;

// One item per node of the label, in a shape that fits `rows` items a menu:
// a list that fits is the items themselves; a longer one is cut into pages of
// about equal size, each a submenu titled by its first and last node's names,
// and more pages than fit are cut into pages again. A desktop menu taller
// than the screen runs off it, and one of thousands of items takes the
// desktop minutes to lay out again for each change while it is open.
std::vector<MenuEntry> server_menu_item(const LabelMenu& label, std::size_t rows);

// The whole menu: "proxy_state" still without its title, no mode, TUN or
// auto-start item checked; a single label's items sit directly in the server
// submenu, several labels get a submenu each. `rows`: the items a menu shows
// on the screen (TrayPort::menu_rows).
Menu tray_menu(const std::vector<LabelMenu>& labels, const records::Traffic& traffic, std::size_t rows);

}  // namespace app::core::tray
