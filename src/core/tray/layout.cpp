/*
 * Turns the page's server list into the tray's menu data. Each label's nodes are picked and the
 * active one marked, a label's nodes are folded into nested pages until they fit the screen, and
 * the result is set between the fixed items. The functions work on their arguments and the current
 * language and keep no state of their own. Nothing reaches the desktop from here: the caller hands
 * the finished menu to the port.
 */
#include "core/tray/layout.h"

#include <algorithm>

#include "core/tray/titles.h"
#include "utils/locale.h"

namespace app::core::tray {
namespace {

// The id doubles as the translation key, so renaming such an id also changes which text is looked
// up.
MenuEntry translated_item(std::string_view id) {
  return MenuEntry::item(std::string(id), utils::locale::translate(id));
}

// An entry of one level of pages with the nodes it covers.
struct Span {
  MenuEntry entry;
  // Indexes into the label's nodes, both ends included. They are carried through each nesting
  // step, so a page of pages can still name its outermost nodes.
  std::size_t first = 0;
  std::size_t last = 0;
};

// Cuts a level into ceil(size / rows) pages whose sizes differ by one at most.
std::vector<Span> pages_of(std::vector<Span> level, std::size_t rows, const LabelMenu& label) {
  // 20 entries at 8 rows give (20 + 7) / 8 = 3 pages; 20 / 3 is 6 with 2 left over, so the pages
  // take 7, 7 and 6. There are never more pages than entries, so no page is empty and level[at]
  // exists.
  const std::size_t count = (level.size() + rows - 1) / rows;
  std::vector<Span> pages;
  pages.reserve(count);
  std::size_t at = 0;
  for (std::size_t page = 0; page < count; ++page) {
    const std::size_t size = level.size() / count + (page < level.size() % count ? 1 : 0);
    std::vector<MenuEntry> entries;
    entries.reserve(size);
    for (std::size_t i = at; i < at + size; ++i) entries.push_back(std::move(level[i].entry));
    // Only the entries were moved out above; the indexes beside them still hold their values.
    const std::size_t first = level[at].first;
    const std::size_t last = level[at + size - 1].last;
    const auto title = page_title(label.nodes[first].node.display_name, label.nodes[last].node.display_name);
    pages.push_back({MenuEntry::submenu(title, std::move(entries)), first, last});
    at += size;
  }
  return pages;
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
      // A label without such a filter still gets a menu, with no nodes in it.
      break;
    }
    menus.push_back(std::move(menu));
  }
  return menus;
}

std::vector<MenuEntry> server_menu_item(const LabelMenu& label, std::size_t rows) {
  // The lower bound also makes the loop below end: at one row a level would be cut into as many
  // pages as it has entries and never shrink.
  rows = std::max(rows, min_menu_rows);
  std::vector<Span> level;
  level.reserve(label.nodes.size());
  for (std::size_t i = 0; i < label.nodes.size(); ++i) {
    const auto& node = label.nodes[i];
    level.push_back(
        {MenuEntry::item(proxy_menu_id(label.code, node.node.name), server_item_title(node), node.selected), i, i});
  }
  while (level.size() > rows) level = pages_of(std::move(level), rows, label);
  // The level fits by now: 100 nodes at 8 rows became 13 pages, then 2 pages holding 7 and 6 of
  // those.
  std::vector<MenuEntry> items;
  items.reserve(level.size());
  for (auto& span : level) items.push_back(std::move(span.entry));
  return items;
}

Menu tray_menu(const std::vector<LabelMenu>& labels, const records::Traffic& traffic, std::size_t rows) {
  std::vector<MenuEntry> servers;
  if (labels.size() == 1) {
    servers = server_menu_item(labels.front(), rows);
  } else {
    // With no labels this adds nothing and the server submenu comes out empty.
    for (const auto& label : labels) servers.push_back(MenuEntry::submenu(label.name, server_menu_item(label, rows)));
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
