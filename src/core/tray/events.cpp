// The tray's side of the conversation: the user's clicks, the page's answers
// to the tray's queries, and the page's state reports.
#include <atomic>

#include "core/hybrid/answer.h"
#include "core/hybrid/ui_calls.h"
#include "core/tray/log.h"
#include "core/tray/titles.h"
#include "core/tray/tray.h"
#include "records/json.h"
#include "runtime/timed_lock.h"
#include "utils/locale.h"

namespace app::core::tray {
namespace {

using runtime::lock_within;
namespace ui_method = hybrid::ui_method;

// Atomic, so it can be replaced while events arrive. A caller works on the shared_ptr it loaded,
// which keeps that tray alive until the caller is done.
std::atomic<std::shared_ptr<Tray>> process_tray;

// Logs a failed answer with its handler's prefix; the state stays as it was.
template <class T>
bool answered(const std::expected<T, std::string>& value, std::string_view prefix) {
  if (value) return true;
  log().error("{}{}", prefix, value.error());
  return false;
}

}  // namespace

// A left click opens the window whatever the item id is, and other events are told apart by that
// id. The start, mode and TUN items do not touch the tray's state here: they only send a request,
// and the state changes when the page reports back to the tray_on_ handlers.
void Tray::on_system_tray_event(const TrayEvent& event) {
  if (event.kind == TrayEvent::Kind::left_click) return services_.show_main_window();
  const std::string_view id = event.item_id;
  if (id == "open_window") {
    services_.show_main_window();
  } else if (id == "proxy_state") {
    auto guard = lock_within(state_.started_mutex, "the tray's started flag");
    if (!guard) return log().error("{}", guard.error());
    const bool started = state_.started;
    // The flag has been copied, so the lock is released before calling out.
    // tray_on_started_changed() needs the same mutex when the page reports the result.
    guard.value().unlock();
    // Asks for the opposite of the state last reported: a started core is stopped, a stopped one
    // started.
    services_.registry->n2j_call(started ? ui_method::stop_clash : ui_method::start_clash, std::nullopt);
  } else if (id == "mode_rule" || id == "mode_global") {
    services_.registry->n2j_call(ui_method::set_mode, hybrid::HybridValue::string(id == "mode_rule" ? "rule" : "global"));
  } else if (id == "delay_test") {
    hybrid::delay_test_all(nullptr, *services_.registry);
  } else if (id == "tun") {
    auto guard = lock_within(state_.enable_tun_mutex, "the tray's TUN flag");
    if (!guard) return log().error("{}", guard.error());
    hybrid::set_enable_tun(!state_.enable_tun, nullptr, *services_.registry);
  } else if (id == "auto_launch") {
    if (auto toggled = services_.toggle_auto_launch(); !toggled) {
      log().error("{}", toggled.error());
      if (services_.tell_user) {
        services_.tell_user(utils::locale::translate("auto_launch_failed", {{"reason", toggled.error()}}));
      }
    }
    // The check mark shows what was saved, whichever way the toggle went.
    refresh_tray_items();
  } else if (id == "quit") {
    services_.quit();
  } else if (auto item = parse_proxy_menu_id(id)) {
    // Ids that match none of the fixed items are tried as server items. One that does not parse is
    // ignored without a log line.
    click_server_item(*item);
  }
}

// Finds the clicked node by label code and then by name in the stored menus. The click may come
// from a menu that has been replaced since, so a label or node that is no longer there ends the
// call quietly.
void Tray::click_server_item(const records::ProxyMenu& item) {
  auto guard = lock_within(state_.label_menus_mutex, "the tray's server items");
  if (!guard) return log().error("{}", guard.error());
  const auto label = std::ranges::find(state_.label_menus, item.label_code, &LabelMenu::code);
  if (label == state_.label_menus.end()) return;
  const auto node = std::ranges::find_if(label->nodes, [&](const TrayNode& n) { return n.node.name == item.proxy_name; });
  if (node == label->nodes.end()) return;
  // The lock is still held here because label and node point into label_menus, which a rebuild
  // could replace.
  hybrid::active_server(node->node, label->code, nullptr, *services_.registry);
}

// Sends a query without parameters and routes its answer to the given member. The callback holds
// only a weak reference, so an answer that arrives after the tray is gone is dropped.
void Tray::ask_page(std::string_view method, void (Tray::*handler)(const hybrid::NativeOutcome&)) {
  services_.registry->n2j_call(method, std::nullopt, [self = weak_from_this(), handler](hybrid::NativeOutcome answer) {
    if (auto tray = self.lock()) ((*tray).*handler)(answer);
  });
}

// Each answer ends in the same update as the matching page report, so the starting state and later
// changes take one path. The queries do not wait for each other, and no handler may count on
// another having run.
void Tray::init_tray_state() {
  ask_page(ui_method::is_clash_started, &Tray::is_clash_started);
  ask_page(ui_method::get_mode, &Tray::get_clash_mode);
  ask_page(ui_method::get_servers, &Tray::get_servers);
  ask_page(ui_method::get_active_server, &Tray::get_active_server);
  ask_page(ui_method::get_enable_tun, &Tray::get_enable_tun);
  subscribe();
}

void Tray::subscribe() {
  auto& lists = *services_.listeners;
  const auto self = weak_from_this();
  // Calls a member on the tray while it exists.
  auto on = [self](auto member) {
    // The returned lambda copies the weak pointer and the member, since both locals are gone by
    // the time a list calls it. The parameter pack lets one helper serve members with different
    // arguments.
    return [self, member](const auto&... value) {
      if (auto tray = self.lock()) ((*tray).*member)(value...);
    };
  };
  // All seven registrations are attempted before any result is looked at, so one that fails costs
  // only its own updates and is logged below.
  const std::expected<void, std::string> added[] = {
      lists.started_changed.add(on(&Tray::tray_on_started_changed)),
      lists.mode_changed.add(on(&Tray::tray_on_mode_changed)),
      lists.servers_changed.add(on(&Tray::tray_on_servers_changed)),
      lists.active_server_changed.add(on(&Tray::tray_on_active_server_changed)),
      lists.enable_tun_changed.add(on(&Tray::tray_on_enable_tun_changed)),
      lists.node_delay_reset.add(on(&Tray::tray_on_node_delay_reset)),
      lists.node_delay_changed.add(on(&Tray::tray_on_node_delay_changed)),
  };
  for (const auto& result : added) {
    if (!result) log().error("{}", result.error());
  }
  services_.traffic->add_traffic_listener(on(&Tray::update_traffic_item));
  // The setting listener's flag is of no use: the refresh reads the setting itself.
  auto refresh = [self](bool) {
    if (auto tray = self.lock()) tray->refresh_tray_items();
  };
  if (auto added_setting = services_.settings->add_setting_listener(refresh); !added_setting)
    log().error("{}", added_setting.error());
}

void Tray::is_clash_started(const hybrid::NativeOutcome& answer) {
  auto started = hybrid::expect_boolean(ui_method::is_clash_started, hybrid::is_clash_started_type, answer);
  if (answered(started, "is_clash_started failed. ")) tray_on_started_changed(*started);
}

void Tray::get_clash_mode(const hybrid::NativeOutcome& answer) {
  auto text = hybrid::expect_string(ui_method::get_mode, answer);
  // An unusable answer passes its error on, so the single check below covers both a failed query
  // and a text that names no known mode.
  auto mode = text ? records::clash_mode_from_text(*text) : std::unexpected(std::move(text.error()));
  if (answered(mode, "get_clash_mode failed. ")) tray_on_mode_changed(*mode);
}

void Tray::get_servers(const hybrid::NativeOutcome& answer) {
  auto labels = hybrid::expect_record(ui_method::get_servers, answer, records::from_json<records::ServerLabels>);
  // On a failure the menu is not rebuilt and keeps the servers it had.
  if (answered(labels, "get_servers failed. ")) build_tray_menu(std::move(*labels));
}

// Keeps three outcomes apart: an answer without a value clears the selection, a readable record
// sets it, and a failed or unreadable answer is logged and leaves the selection alone.
void Tray::get_active_server(const hybrid::NativeOutcome& answer) {
  // No value means no active server, not a failure.
  if (answer && !answer->has_value()) return refresh_server_selection(std::nullopt);
  auto active = hybrid::expect_record(ui_method::get_active_server, answer, records::from_json<records::ActiveServer>);
  if (answered(active, "get_active_server failed. ")) refresh_server_selection(std::move(*active));
}

void Tray::get_enable_tun(const hybrid::NativeOutcome& answer) {
  auto enable = hybrid::expect_boolean(ui_method::get_enable_tun, hybrid::get_enable_tun_type, answer);
  if (answered(enable, "get_enable_tun failed. ")) tray_on_enable_tun_changed(*enable);
}

// The answer is a bare number, so the node's name has to be carried along from the query.
void Tray::get_node_delay(const std::string& name, const hybrid::NativeOutcome& answer) {
  // A delay that does not arrive leaves the item as it is, without a word.
  if (auto delay = hybrid::expect_number(ui_method::get_node_delay, answer)) set_node_delay(name, delay_from_number(*delay));
}

// The inner block ends the lock before the items are refreshed, so the refresh does not run under
// it. When the lock is not obtained in time, the report is dropped and nothing is refreshed. The
// mode and TUN handlers below work the same way.
void Tray::tray_on_started_changed(bool started) {
  {
    auto guard = lock_within(state_.started_mutex, "the tray's started flag");
    if (!guard) return log().error("{}", guard.error());
    state_.started = started;
  }
  refresh_tray_items();
}

void Tray::tray_on_mode_changed(records::ClashMode mode) {
  {
    auto guard = lock_within(state_.mode_mutex, "the tray's proxy mode");
    if (!guard) return log().error("{}", guard.error());
    state_.mode = mode;
  }
  refresh_tray_items();
}

// A changed server list needs the menu built anew, whereas the started, mode and TUN reports only
// refresh its items.
void Tray::tray_on_servers_changed(const records::ServerLabels& labels) { build_tray_menu(labels); }

void Tray::tray_on_active_server_changed(const std::optional<records::ActiveServer>& active) {
  refresh_server_selection(active);
}

void Tray::tray_on_enable_tun_changed(bool enable) {
  {
    auto guard = lock_within(state_.enable_tun_mutex, "the tray's TUN flag");
    if (!guard) return log().error("{}", guard.error());
    state_.enable_tun = enable;
  }
  refresh_tray_items();
}

void Tray::tray_on_node_delay_changed(const records::DelayTestResultParams& result) {
  set_node_delay(result.name, result.delay);
}

// Replaces a tray installed earlier. Passing null takes it away, and events are then logged and
// dropped.
void install_tray(std::shared_ptr<Tray> tray) { process_tray.store(std::move(tray)); }

// Null until install_tray() has run, so callers have to check the result.
std::shared_ptr<Tray> installed_tray() { return process_tray.load(); }

void on_system_tray_event(const TrayEvent& event) {
  if (auto tray = installed_tray()) return tray->on_system_tray_event(event);
  log().error("the tray is not set up: a tray event was dropped");
}

// Needs install_tray() first. Unlike a tray event, which is dropped with a log line, a tray that
// is not set up is reported to the caller here.
std::expected<void, std::string> init_tray_state() {
  auto tray = installed_tray();
  if (!tray) return std::unexpected(std::string("the tray is not set up"));
  // Success means only that the queries were made: their answers are not waited for, and a failure
  // among them goes to the log.
  tray->init_tray_state();
  return {};
}

}  // namespace app::core::tray
