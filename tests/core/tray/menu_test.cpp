/*
 * Checks the layout functions, which turn server labels into a tree of entries without a tray, and
 * then a live tray that hands such a tree to a port and updates its items. label_menus_of picks
 * the nodes and marks the active one, server_menu_item cuts a long list into pages, and tray_menu
 * puts the result among the fixed items. A build sets the menu, asks the page for delays and
 * refreshes the items from kept state, so reports may come before or after it. Delays and the
 * active server are matched by node name across labels.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/log_capture.h"
#include "core/tray/layout.h"
#include "core/tray/titles.h"
#include "core/tray/tray_fixture.h"

namespace app::core::tray {
namespace {

using fixture::label;
using fixture::PageCall;
using fixture::TrayFixture;
using Kind = MenuEntry::Kind;

// Separators become "--" so that they stay apart from an item whose title is really empty, as
// proxy_state has before its first refresh.
std::vector<std::string> titles(const std::vector<MenuEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.kind == Kind::separator ? "--" : e.title);
  return out;
}

TEST(TrayLayout, FixedItemsInTheirOrderWithTheQuitAccelerator) {
  const auto menu = tray_menu({}, {}, 40);
  EXPECT_EQ(titles(menu), (std::vector<std::string>{"Dashboard", "--", "", "--", "Rule Mode", "Global Mode", "--",
                                                    "Proxies", "Delay Check", "--", "TUN Mode", "Auto Launch", "--",
                                                    "Upload: 0B/s Download: 0B/s", "--", "Quit"}));
  std::vector<std::string> ids;
  for (const auto& e : menu)
    if (e.kind == Kind::item) ids.push_back(e.id);
  // The submenu at index 7 is missing here because it is no item; its place is checked further
  // down.
  EXPECT_EQ(ids, (std::vector<std::string>{"open_window", "proxy_state", "mode_rule", "mode_global", "delay_test", "tun",
                                           "auto_launch", "traffic", "quit"}));
  for (const auto& e : menu) {
    EXPECT_TRUE(e.enabled) << e.title;
    EXPECT_FALSE(e.selected) << e.title;
    EXPECT_EQ(e.accelerator, e.id == "quit" ? "CmdOrControl+Q" : "") << e.title;
  }
  // Without servers the submenu stays in place and is merely empty, so the positions of the
  // entries after it don't move.
  EXPECT_EQ(menu[7].kind, Kind::submenu);
  EXPECT_TRUE(menu[7].entries.empty());
}

TEST(TrayLayout, OneLabelSitsDirectlyInTheServerSubmenuSeveralGetOneEach) {
  const records::ServerLabels one{{label("JP", {"jp1", "jp2"})}};
  // The entries are copied out of a temporary menu, so auto must stay a value here; a reference
  // would dangle after this line.
  const auto single = tray_menu(label_menus_of(one, ""), {}, 40)[7].entries;
  ASSERT_EQ(single.size(), 2U);
  EXPECT_EQ(single[0], MenuEntry::item(proxy_menu_id("JP", "jp1"), "\u2068jp1 name\u2069\t      "));
  EXPECT_EQ(single[1].id, proxy_menu_id("JP", "jp2"));

  const records::ServerLabels two{{label("JP", {"jp1"}), label("HK", {"hk1", "hk2"})}};
  const auto nested = tray_menu(label_menus_of(two, ""), {}, 40)[7].entries;
  ASSERT_EQ(nested.size(), 2U);
  EXPECT_EQ(nested[0].kind, Kind::submenu);
  EXPECT_EQ(nested[0].title, "JP label");
  EXPECT_EQ(nested[0].entries, (std::vector<MenuEntry>{MenuEntry::item(proxy_menu_id("JP", "jp1"), "\u2068jp1 name\u2069\t      ")}));
  EXPECT_EQ(nested[1].title, "HK label");
  EXPECT_EQ(nested[1].entries.size(), 2U);
}

// The ids of a menu's items in order, submenus walked depth first; the
// deepest nesting and the most entries one menu holds.
struct Shape {
  std::vector<std::string> ids;
  std::size_t depth = 0;
  std::size_t widest = 0;
};
// The top list has depth 0, and each submenu level adds one. Items are collected in the order a
// user would meet them, so a page split that reorders or drops a node shows up in ids.
void walk(const std::vector<MenuEntry>& entries, std::size_t depth, Shape& shape) {
  shape.depth = std::max(shape.depth, depth);
  shape.widest = std::max(shape.widest, entries.size());
  for (const auto& e : entries) {
    if (e.kind == Kind::submenu) walk(e.entries, depth + 1, shape);
    if (e.kind == Kind::item) shape.ids.push_back(e.id);
  }
}

TEST(TrayLayout, AListLongerThanTheScreenIsCutIntoEvenPagesAndPagesOfPages) {
  struct Case {
    std::size_t nodes;
    std::size_t rows;
    std::size_t depth;   // 0: the items themselves
    std::size_t widest;  // the most entries of one menu
  };
  // 11 nodes in 10 rows need two pages, split evenly as 6 and 5 instead of 10 and 1. 101 nodes
  // need 11 pages, which is again too many for 10 rows, so the pages are grouped and the depth
  // becomes 2. A row count of 1 is not taken literally: 5 nodes stay flat, and 9 are split with at
  // most five entries in a menu.
  for (const auto& c : {Case{10, 10, 0, 10}, Case{11, 10, 1, 6}, Case{100, 10, 1, 10}, Case{101, 10, 2, 10},
                        Case{250, 10, 2, 10}, Case{2000, 40, 2, 40}, Case{5, 1, 0, 5}, Case{9, 1, 1, 5}}) {
    SCOPED_TRACE(std::to_string(c.nodes) + " nodes, " + std::to_string(c.rows) + " rows");
    std::vector<std::string> names;
    for (std::size_t i = 1; i <= c.nodes; ++i) names.push_back("n" + std::to_string(i));
    const auto menus = label_menus_of({{label("JP", names)}}, "");
    Shape shape;
    walk(server_menu_item(menus[0], c.rows), 0, shape);
    EXPECT_EQ(shape.depth, c.depth);
    EXPECT_EQ(shape.widest, c.widest);
    // Every node once, in the list's order.
    ASSERT_EQ(shape.ids.size(), c.nodes);
    for (std::size_t i = 0; i < c.nodes; ++i) ASSERT_EQ(shape.ids[i], proxy_menu_id("JP", names[i]));
  }
}

TEST(TrayLayout, APageIsTitledByItsFirstAndLastNames) {
  std::vector<std::string> names;
  for (int i = 1; i <= 11; ++i) names.push_back("n" + std::to_string(i));
  auto menus = label_menus_of({{label("JP", names)}}, "");
  // Node 0 opens the first page and node 5 closes it, because 11 nodes split into 6 and 5. The
  // title therefore has to isolate the direction override in one name and cut the other to 20
  // characters, the ellipsis included.
  menus[0].nodes[0].node.display_name = "\u202eevil";
  menus[0].nodes[5].node.display_name = std::string(100, 'L');
  const auto pages = server_menu_item(menus[0], 10);
  ASSERT_EQ(pages.size(), 2U);
  EXPECT_EQ(pages[0].title, "\u2068\u202eevil\u2069 \u2013 \u2068" + std::string(19, 'L') + "\u2026\u2069");
  EXPECT_EQ(pages[1].title, "\u2068n7 name\u2069 \u2013 \u2068n11 name\u2069");
  EXPECT_EQ(pages[1].entries.size(), 5U);
}

TEST(TrayLayout, NodesComeFromTheFirstFilterWithIdOne) {
  // The third argument is the filter's id. JP gets the ids 2, 1 and 1 in that order, so the first
  // filter is skipped and the last one is never reached. HK has no filter with id 1 and keeps its
  // place in the result with no nodes.
  auto jp = label("JP", {"other"}, 2);
  jp.filters.push_back(label("JP", {"jp1"}).filters[0]);
  jp.filters.push_back(label("JP", {"late"}).filters[0]);
  const auto menus = label_menus_of({{jp, label("HK", {"hk1"}, 0)}}, "jp1");
  ASSERT_EQ(menus.size(), 2U);
  ASSERT_EQ(menus[0].nodes.size(), 1U);
  EXPECT_EQ(menus[0].nodes[0].node.name, "jp1");
  EXPECT_TRUE(menus[0].nodes[0].selected);
  EXPECT_EQ(menus[0].nodes[0].shown_delay, delay_none);
  EXPECT_TRUE(menus[1].nodes.empty());
}

TEST_F(TrayFixture, ABuildAsksForEveryDelayInMenuOrderAndChecksTheActiveNodeInEveryLabel) {
  // The active server is known before there is a menu, so the build itself has to apply it. The
  // node "both" sits in two labels and is checked in both, though the active label is HK.
  tray->refresh_server_selection(records::ActiveServer{label("HK", {}), label("HK", {"both"}).filters[0].nodes[0]});
  tray->build_tray_menu({{label("JP", {"jp1", "both"}), label("HK", {"both", "hk2"})}});
  EXPECT_EQ(page_calls(), (std::vector<PageCall>{{1, "app::core::getNodeDelay", R"("jp1")"},
                                                 {2, "app::core::getNodeDelay", R"("both")"},
                                                 {3, "app::core::getNodeDelay", R"("both")"},
                                                 {4, "app::core::getNodeDelay", R"("hk2")"}}));
  EXPECT_FALSE(port->item(proxy_menu_id("JP", "jp1")).selected);
  EXPECT_TRUE(port->item(proxy_menu_id("JP", "both")).selected);
  EXPECT_TRUE(port->item(proxy_menu_id("HK", "both")).selected);
  EXPECT_FALSE(port->item(proxy_menu_id("HK", "hk2")).selected);

  // Delays arrive in any order; a fraction is cut, a failure or another kind leaves the item as it is.
  answer(4, "123.9");
  answer(2, "true");
  answer_error(1, "page gone");
  answer(3, "-2");
  EXPECT_EQ(port->item(proxy_menu_id("HK", "hk2")).title, "\u2068hk2 name\u2069\t      123ms");
  EXPECT_EQ(port->item(proxy_menu_id("JP", "both")).title, "\u2068both name\u2069\t      Delay Checking…");
  EXPECT_EQ(port->item(proxy_menu_id("HK", "both")).title, "\u2068both name\u2069\t      Delay Checking…");
  EXPECT_EQ(port->item(proxy_menu_id("JP", "jp1")).title, "\u2068jp1 name\u2069\t      ");
}

TEST_F(TrayFixture, WithoutAnActiveServerNoServerItemIsChecked) {
  tray->build_tray_menu({{label("JP", {"jp1", "jp2"})}});
  tray->refresh_server_selection(records::ActiveServer{label("JP", {}), label("JP", {"jp2"}).filters[0].nodes[0]});
  EXPECT_TRUE(port->item(proxy_menu_id("JP", "jp2")).selected);
  tray->refresh_server_selection(std::nullopt);
  for (const auto* id : {"jp1", "jp2"}) EXPECT_FALSE(port->item(proxy_menu_id("JP", id)).selected) << id;
}

// The state reported before the build is kept and applied by the refresh that follows it. Once the
// menu exists, a report changes its items at once, without a new build.
TEST_F(TrayFixture, ProxyStateGetsItsTitleOnlyFromTheRefreshAfterABuild) {
  tray->tray_on_started_changed(true);
  tray->tray_on_mode_changed(records::ClashMode::Global);
  tray->tray_on_enable_tun_changed(true);
  EXPECT_EQ(port->menus_set(), 0);  // nothing to show yet; the state is kept

  ASSERT_TRUE(settings.set_enable_auto_launch(true));
  traffic->update_traffic({2048, 5542880});
  tray->build_tray_menu({{label("JP", {"jp1"})}});
  EXPECT_EQ(port->item("proxy_state").title, "Turn Proxy Off");
  EXPECT_FALSE(port->item("mode_rule").selected);
  EXPECT_TRUE(port->item("mode_global").selected);
  EXPECT_TRUE(port->item("tun").selected);
  EXPECT_TRUE(port->item("auto_launch").selected);
  EXPECT_EQ(port->item("traffic").title, "Upload: 2KB/s Download: 5.29MB/s");

  tray->tray_on_started_changed(false);
  // Direct mode has no item of its own, so both mode items end up unchecked.
  tray->tray_on_mode_changed(records::ClashMode::Direct);
  EXPECT_EQ(port->item("proxy_state").title, "Turn Proxy On");
  EXPECT_FALSE(port->item("mode_rule").selected);
  EXPECT_FALSE(port->item("mode_global").selected);
}

TEST_F(TrayFixture, AFailedMenuKeepsTheNewServerListButRefreshesNothing) {
  support::LogCapture log("app::core::tray");
  // The port refuses the whole menu here, so there are no items that a refresh could change. The
  // list is stored all the same.
  port->fail_menu_with("tray gone");
  tray->build_tray_menu({{label("JP", {"jp1"})}});
  EXPECT_EQ(log.lines(), std::vector<std::string>{"error tray gone"});
  EXPECT_TRUE(port->changes().empty());
  // The label list is shared state guarded by this mutex. The lock is held to the end of the test,
  // so no tray call may follow it here, as one that takes the same mutex would block.
  std::lock_guard lock(tray->state().label_menus_mutex);
  ASSERT_EQ(tray->state().label_menus.size(), 1U);
  EXPECT_EQ(tray->state().label_menus[0].code, "JP");
}

TEST_F(TrayFixture, AFailedItemChangeIsLoggedAndTheOthersStillChange) {
  tray->build_tray_menu({{label("JP", {"jp1"})}});
  support::LogCapture log("app::core::tray");
  // The failure is switched on after the build, so the log holds just the errors of the explicit
  // refresh. Five lines mean that a failed change doesn't end the refresh.
  port->fail_items_with("item gone");
  tray->refresh_tray_items();
  EXPECT_EQ(log.lines(), std::vector<std::string>(5, "error item gone"));
}

TEST_F(TrayFixture, DelayResetClearsEveryDelayAndTheTrafficLineFollowsTheMonitor) {
  tray->build_tray_menu({{label("JP", {"jp1"}), label("HK", {"jp1", "hk1"})}});
  // One call sets the delay of jp1 under both labels; the check below reads it from HK.
  tray->set_node_delay("jp1", 80);
  tray->set_node_delay("hk1", -1);
  EXPECT_EQ(port->item(proxy_menu_id("HK", "jp1")).title, "\u2068jp1 name\u2069\t      80ms");
  EXPECT_EQ(port->item(proxy_menu_id("HK", "hk1")).title, "\u2068hk1 name\u2069\t      Delay Check Failed");
  tray->tray_on_node_delay_reset();
  for (const auto& [code, name] : {std::pair{"JP", "jp1"}, {"HK", "jp1"}, {"HK", "hk1"}})
    EXPECT_EQ(port->item(proxy_menu_id(code, name)).title, "\u2068" + std::string(name) + " name\u2069\t      ");

  tray->update_traffic_item({1536, 0});
  EXPECT_EQ(port->item("traffic").title, "Upload: 1.5KB/s Download: 0B/s");
}

}  // namespace
}  // namespace app::core::tray
