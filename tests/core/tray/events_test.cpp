/*
 * Drives a tray from both sides, with desktop events and page reports, and checks what comes out:
 * calls to the page, desktop actions, log lines and item state. Page calls are numbered from 1 by
 * a counter that a menu build also advances, by one delay query per node, so expected ids depend
 * on what ran earlier in the test. page_calls() hands over the calls made since it was last read,
 * so some tests read it once just to drop the queries of a build or an init. answer() replies to a
 * query by its number.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/log_capture.h"
#include "core/tray/titles.h"
#include "core/tray/tray_fixture.h"

namespace app::core::tray {
namespace {

using fixture::label;
using fixture::PageCall;
using fixture::TrayFixture;

// A click carries the item's id as its sole data; a left click on the icon is sent with an empty
// id instead.
TrayEvent click(std::string id) { return {TrayEvent::Kind::menu_item, std::move(id)}; }

// The exact "native_interface" payload each click sends, with the tray's state as the page last reported it.
TEST_F(TrayFixture, ClicksSendTheirPageCalls) {
  // The quote in the label code and the non-ASCII node name put the escaping of both the item id
  // and the payload to the test. The two nodes use up callback ids 1 and 2, so the first click
  // below gets 3.
  tray->build_tray_menu({{label("J\"P", {"東京 01"}), label("HK", {"hk1"})}});
  page_calls();  // the delay queries
  struct Case {
    std::string id;
    std::vector<std::string> payloads;
  };
  // The payload is compared as text, so the order of the members and the absence of spaces count
  // too. The rest argument must already be valid JSON members.
  const auto call = [](int id, std::string rest) { return "{\"callbackId\":" + std::to_string(id) + "," + rest + "}"; };
  // The callback ids are written out, so the order of the cases matters: a new case that sends a
  // call shifts those after it. The server click's param is a JSON string that itself holds JSON,
  // so the quote in J"P is escaped twice: J\"P in the inner object and J\\\"P in the payload.
  const std::vector<Case> cases = {
      {"mode_rule", {call(3, R"("name":"app::clash::feat::setMode","param":"rule")")}},
      {"mode_global", {call(4, R"("name":"app::clash::feat::setMode","param":"global")")}},
      {"proxy_state", {call(5, R"("name":"app::clash::state::startClash","param":null)")}},
      {"tun", {call(6, R"("name":"app::clash::setEnableTun","param":true)")}},
      {"delay_test", {call(7, R"("name":"app::core::delayTestAll","param":null)")}},
      {proxy_menu_id("J\"P", "東京 01"),
       {call(8, R"("name":"app::server::activeServer","param":"{\"node\":{\"nationName\":null,\"displayName\":\"東京 01 name\",\"name\":\"東京 01\",\"status\":2,\"delay\":null},\"labelCode\":\"J\\\"P\"}")")}},
      // Ids that name nothing in the menu, or nothing at all, send nothing.
      {proxy_menu_id("HK", "東京 01"), {}},
      {proxy_menu_id("XX", "hk1"), {}},
      {"proxy_{not json", {}},
      {"Mode_rule", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    // The sink keeps the events of earlier cases, so the size before the click marks where this
    // case's own events begin.
    const auto before = sink->events().size();
    tray->on_system_tray_event(click(c.id));
    const auto events = sink->events();
    std::vector<std::string> sent;
    for (auto e = events.begin() + static_cast<std::ptrdiff_t>(before); e != events.end(); ++e) {
      EXPECT_EQ(e->event, "native_interface");
      sent.push_back(e->payload);
    }
    EXPECT_EQ(sent, c.payloads);
  }
  // None of these items may fall through to a desktop action such as showing the window.
  EXPECT_TRUE(actions.empty());
}

// The tray starts from stopped and off, where the same clicks send startClash and true. Here both
// reports come first, so they send stopClash and false. No menu has been built, hence no delay
// queries, and the ids start at 1.
TEST_F(TrayFixture, ProxyAndTunItemsAskForTheOppositeOfWhatThePageReported) {
  tray->tray_on_started_changed(true);
  tray->tray_on_enable_tun_changed(true);
  tray->on_system_tray_event(click("proxy_state"));
  tray->on_system_tray_event(click("tun"));
  EXPECT_EQ(page_calls(), (std::vector<PageCall>{{1, "app::clash::state::stopClash", "null"},
                                                 {2, "app::clash::setEnableTun", "false"}}));
  // The check marks move only when the page reports the change.
  tray->build_tray_menu({});
  page_calls();
  tray->on_system_tray_event(click("mode_rule"));
  EXPECT_FALSE(port->item("mode_rule").selected);
}

TEST_F(TrayFixture, DesktopItemsAndTheIconActWithoutThePage) {
  tray->on_system_tray_event({TrayEvent::Kind::left_click, {}});
  tray->on_system_tray_event(click("open_window"));
  tray->on_system_tray_event(click("auto_launch"));
  tray->on_system_tray_event(click("quit"));
  EXPECT_EQ(actions, (std::vector<std::string>{"show main window", "show main window", "toggle auto launch", "quit"}));
  EXPECT_TRUE(page_calls().empty());

  // A toggle that failed is told to the user, and the check mark shows what was saved.
  tray->build_tray_menu({});
  // The capture has to exist before the click whose error line it should hold.
  support::LogCapture log("app::core::tray");
  actions.clear();
  toggle_result = std::unexpected(std::string("No space left on device"));
  // Without this step the last check would pass for the wrong reason, since the item would never
  // have been checked. The tray has to put the mark back to the saved value, which is still off.
  ASSERT_TRUE(port->set_item_selected("auto_launch", true));  // the desktop checks the item on a click
  tray->on_system_tray_event(click("auto_launch"));
  EXPECT_EQ(log.lines(), std::vector<std::string>{"error No space left on device"});
  EXPECT_EQ(actions, (std::vector<std::string>{"toggle auto launch",
                                               "tell: Auto Launch was not changed: No space left on device"}));
  EXPECT_FALSE(port->item("auto_launch").selected);
}

TEST_F(TrayFixture, InitAsksFiveQueriesInOrderAndTheAnswersBuildTheMenu) {
  tray->init_tray_state();
  EXPECT_EQ(page_calls(), (std::vector<PageCall>{{1, "app::clash::state::isClashStarted", "null"},
                                                 {2, "app::clash::feat::getMode", "null"},
                                                 {3, "app::server::getServers", "null"},
                                                 {4, "app::server::getActiveServer", "null"},
                                                 {5, "app::clash::getEnableTun", "null"}}));
  // Answers before the menu exists are kept and shown by the build's refresh.
  answer(1, "true");
  answer(2, R"("rule")");
  answer(5, "false");
  // The answer is a JSON string whose content is JSON again, so it is decoded twice. Its display
  // name "x" differs from the one in the server list, which shows below that the node name decides
  // the selection and the list supplies the title.
  answer(4, R"("{\"label\":{\"code\":\"JP\",\"name\":\"Japan\",\"filters\":[]},\"node\":{\"displayName\":\"x\",\"name\":\"jp2\",\"status\":2}}")");
  // The server list is what builds the menu, so it is answered last here. The build then sends one
  // delay query per node, and the numbering goes on from the five init queries with 6 and 7.
  answer(3, R"("{\"labels\":[{\"code\":\"JP\",\"name\":\"Japan\",\"filters\":[{\"id\":1,\"name\":\"all\",\"nodes\":[{\"displayName\":\"Tokyo\",\"name\":\"jp1\",\"status\":2},{\"displayName\":\"Osaka\",\"name\":\"jp2\",\"status\":0}]}]}]}")");
  EXPECT_EQ(page_calls(), (std::vector<PageCall>{{6, "app::core::getNodeDelay", R"("jp1")"},
                                                 {7, "app::core::getNodeDelay", R"("jp2")"}}));
  EXPECT_EQ(port->item("proxy_state").title, "Turn Proxy Off");
  EXPECT_TRUE(port->item("mode_rule").selected);
  EXPECT_FALSE(port->item("tun").selected);
  EXPECT_FALSE(port->item(proxy_menu_id("JP", "jp1")).selected);
  EXPECT_TRUE(port->item(proxy_menu_id("JP", "jp2")).selected);
  // Status 0 gives the locked mark. No delay has been answered yet, so the mark directly follows
  // the padding.
  EXPECT_EQ(port->item(proxy_menu_id("JP", "jp2")).title, "\u2068Osaka\u2069\t      (Locked)");
}

TEST_F(TrayFixture, AnswersOfTheWrongKindAreLoggedWithTheirPrefixAndChangeNothing) {
  // One node means one delay query with id 1, so the init queries below are 2 to 6.
  tray->build_tray_menu({{label("JP", {"jp1"})}});
  // A selection is set first so that the bad active server answer has something it could wrongly
  // clear.
  tray->refresh_server_selection(records::ActiveServer{label("JP", {}), label("JP", {"jp1"}).filters[0].nodes[0]});
  tray->init_tray_state();
  page_calls();
  support::LogCapture log("app::core::tray");
  answer(2, "");  // isClashStarted without a value
  answer(3, R"("fast")");
  answer(4, "1");
  answer(5, "true");
  answer(6, "");
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{
                "error is_clash_started failed. Hybrid return type error. Method name: "
                "app::clash::state::isClashStarted, expect type: bool, got: None",
                "error get_clash_mode failed. unknown mode: fast",
                "error get_servers failed. Hybrid return type error. Method name: app::server::getServers, expect "
                "type: String, got: Number(1.0)",
                "error get_active_server failed. Hybrid return type error. Method name: app::server::getActiveServer, "
                "expect type: String, got: Boolean(true)",
                "error get_enable_tun failed. Hybrid return type error. Method name: app::clash::getEnableTun, expect "
                "type: Boolean, got: None",
            }));
  // The count is still that of the build at the top: a server list that can't be read must not
  // replace the menu.
  EXPECT_EQ(port->menus_set(), 1);
  EXPECT_TRUE(port->item(proxy_menu_id("JP", "jp1")).selected);

  log.clear();
  tray->init_tray_state();
  const auto calls = page_calls();
  ASSERT_EQ(calls.size(), 5U);
  // The outer string is valid, so the kind check passes and the error comes from parsing the
  // cut-off JSON inside it. Just the start of the message is compared.
  answer(calls[2].id, R"("{\"labels\":[")");
  EXPECT_EQ(log.lines().size(), 1U);
  EXPECT_TRUE(log.lines()[0].starts_with("error get_servers failed. EOF while parsing")) << log.lines()[0];
  // An active server answered without a value clears the selection.
  answer(calls[3].id, "");
  EXPECT_FALSE(port->item(proxy_menu_id("JP", "jp1")).selected);
}

TEST_F(TrayFixture, ReportsReachTheTrayOncePerInitAndStayOn) {
  tray->init_tray_state();
  page_calls();
  // The init has subscribed the tray to the page's reports, so a notification alone builds the
  // menu and asks for the one node's delay, with no query answered.
  ASSERT_TRUE(listeners.servers_changed.notify(records::ServerLabels{{label("JP", {"jp1"})}}));
  EXPECT_EQ(port->menus_set(), 1);
  EXPECT_EQ(page_calls().size(), 1U);

  ASSERT_TRUE(listeners.started_changed.notify(true));
  ASSERT_TRUE(listeners.mode_changed.notify(records::ClashMode::Global));
  ASSERT_TRUE(listeners.enable_tun_changed.notify(true));
  ASSERT_TRUE(listeners.active_server_changed.notify(
      records::ActiveServer{label("JP", {}), label("JP", {"jp1"}).filters[0].nodes[0]}));
  ASSERT_TRUE(listeners.node_delay_changed.notify(records::DelayTestResultParams{"jp1", 42}));
  EXPECT_EQ(port->item("proxy_state").title, "Turn Proxy Off");
  EXPECT_TRUE(port->item("mode_global").selected);
  EXPECT_TRUE(port->item("tun").selected);
  EXPECT_TRUE(port->item(proxy_menu_id("JP", "jp1")).selected);
  EXPECT_EQ(port->item(proxy_menu_id("JP", "jp1")).title, "\u2068jp1 name\u2069\t      42ms");
  ASSERT_TRUE(listeners.node_delay_reset.notify());
  EXPECT_EQ(port->item(proxy_menu_id("JP", "jp1")).title, "\u2068jp1 name\u2069\t      ");
  ASSERT_TRUE(listeners.active_server_changed.notify(std::nullopt));
  EXPECT_FALSE(port->item(proxy_menu_id("JP", "jp1")).selected);

  // Upload comes first and download second. The traffic monitor and the settings are sources of
  // their own, apart from the page's listeners, and must reach the menu as well.
  traffic->update_traffic({1024, 1048576});
  EXPECT_EQ(port->item("traffic").title, "Upload: 1KB/s Download: 1MB/s");
  ASSERT_TRUE(settings.set_enable_auto_launch(true));
  EXPECT_TRUE(port->item("auto_launch").selected);

  // A second creation of the page subscribes again: each server list now builds twice.
  tray->init_tray_state();
  page_calls();
  ASSERT_TRUE(listeners.servers_changed.notify(records::ServerLabels{{label("JP", {"jp1"})}}));
  // One build from before plus two from this single notification make three, and each of the two
  // asks for the delay of jp1.
  EXPECT_EQ(port->menus_set(), 3);
  EXPECT_EQ(page_calls().size(), 2U);
}

}  // namespace
}  // namespace app::core::tray

namespace app::core::tray {
namespace {

TEST_F(TrayFixture, TheProcessWideTrayIsTheInstalledOne) {
  // With no tray installed, the init reports an error to its caller while a desktop event is
  // dropped silently.
  install_tray(nullptr);
  EXPECT_EQ(init_tray_state(), std::unexpected(std::string("the tray is not set up")));
  on_system_tray_event({TrayEvent::Kind::left_click, {}});
  EXPECT_TRUE(actions.empty());

  install_tray(tray);
  EXPECT_TRUE(init_tray_state());
  on_system_tray_event({TrayEvent::Kind::left_click, {}});
  EXPECT_EQ(actions, std::vector<std::string>{"show main window"});
  EXPECT_EQ(page_calls().size(), 5U);
  // The installed tray is process-wide and would outlast this test, so it is taken out again. The
  // checks above are EXPECT and not ASSERT, so this line is reached even when one of them fails.
  install_tray(nullptr);
}

}  // namespace
}  // namespace app::core::tray
