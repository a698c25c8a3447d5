#include "core/tray/layout.h"

#include "core/tray/titles.h"
#include "utils/locale.h"

namespace app::core::tray {
namespace {

MenuEntry translated_item(std::string_view id) {
  return MenuEntry::item(std::string(id), utils::locale::translate(id));
}

}  // namespace

std::vector<LabelMenu> label_menus_of(const records::ServerLabels& labels, std::string_view active_name) {
  std::vector<LabelMenu> menus;
  menus.reserve(labels.labels.size());
  for (const auto& label : labels.labels) {
    LabelMenu menu{label.name, label.code, {}};
    for (const auto& filter : label.filters) {
      if (filter.id != 1) continue;
      for (const auto& node : filter.nodes) menu.nodes.push_back({node, delay_none, node.name == active_name});
      break;
    }
    menus.push_back(std::move(menu));
  }
  return menus;
}

std::vector<MenuEntry> server_menu_item(const LabelMenu& label) {
  std::vector<MenuEntry> items;
  items.reserve(label.nodes.size());
  for (const auto& node : label.nodes)
    items.push_back(MenuEntry::item(proxy_menu_id(label.code, node.node.name), server_item_title(node), node.selected));
  return items;
}

Menu tray_menu(const std::vector<LabelMenu>& labels, const records::Traffic& traffic) {
  std::vector<MenuEntry> servers;
  if (labels.size() == 1) {
    servers = server_menu_item(labels.front());
  } else {
    for (const auto& label : labels) servers.push_back(MenuEntry::submenu(label.name, server_menu_item(label)));
  }
  return {
      translated_item("open_window"),
      MenuEntry::separator(),
      MenuEntry::item("proxy_state", ""),
      MenuEntry::separator(),
      translated_item("mode_rule"),
      translated_item("mode_global"),
      MenuEntry::separator(),
      MenuEntry::submenu(utils::locale::translate("server_list"), std::move(servers)),
      translated_item("delay_test"),
      MenuEntry::separator(),
      translated_item("tun"),
      translated_item("auto_launch"),
      MenuEntry::separator(),
      MenuEntry::item("traffic", traffic_title(traffic)),
      MenuEntry::separator(),
      MenuEntry::item("quit", utils::locale::translate("quit"), false, "CmdOrControl+Q"),
  };
}

}  // namespace app::core::tray
