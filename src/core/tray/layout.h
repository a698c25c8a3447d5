#pragma once
// The layout of the tray's menu: its fixed items in order and the server part
// built from the page's server list.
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

// One item per node of the label.
std::vector<MenuEntry> server_menu_item(const LabelMenu& label);

// The whole menu: "proxy_state" still without its title, no mode, TUN or
// auto-start item checked; a single label's items sit directly in the server
// submenu, several labels get a submenu each.
Menu tray_menu(const std::vector<LabelMenu>& labels, const records::Traffic& traffic);

}  // namespace app::core::tray
