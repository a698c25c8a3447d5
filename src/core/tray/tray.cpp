// The tray's menu and what it shows: built from the server list, then kept
// current item by item.
#include "core/tray/tray.h"

#include "core/hybrid/ui_calls.h"
#include "core/tray/layout.h"
#include "core/tray/log.h"
#include "core/tray/titles.h"
#include "runtime/logger.h"
#include "runtime/timed_lock.h"
#include "utils/locale.h"

namespace app::core::tray {

using runtime::lock_within;

spdlog::logger& log() { return runtime::logger_of<"app::core::tray">(); }

Tray::Tray(TrayServices services) : services_(std::move(services)) {}

// make_shared cannot reach the private constructor. The tray has to be owned by a shared_ptr,
// because the callbacks in build_tray_menu hold it through weak_from_this.
std::shared_ptr<Tray> Tray::create(TrayServices services) {
  return std::shared_ptr<Tray>(new Tray(std::move(services)));
}

// An id the menu lacks is passed over silently: state can change for a node that the current menu
// does not show. The check and the change are two separate calls to the port.
void Tray::set_title_if_present(std::string_view id, std::string_view title) {
  if (!services_.port->contains(id)) return;
  if (auto set = services_.port->set_item_title(id, title); !set) log().error("{}", set.error());
}

void Tray::set_selected_if_present(std::string_view id, bool selected) {
  if (!services_.port->contains(id)) return;
  if (auto set = services_.port->set_item_selected(id, selected); !set) log().error("{}", set.error());
}

// Stores the list, derives the label menus from it, sets the whole menu and then refreshes the
// fixed items. A lock that cannot be had in time or a failed set_menu ends the build at that
// point; what was stored before stays stored while the desktop keeps its former menu.
void Tray::build_tray_menu(records::ServerLabels labels) {
  {
    auto guard = lock_within(state_.server_labels_mutex, "the tray's server list");
    if (!guard) return log().error("{}", guard.error());
    state_.server_labels = std::move(labels);
  }
  std::vector<LabelMenu> menus;
  {
    // The lock was released after storing, so this reads whichever list is the latest. It is held
    // until the label menus are stored, which sets the lock order: the server list first, then the
    // active server or the label menus.
    auto labels_guard = lock_within(state_.server_labels_mutex, "the tray's server list");
    if (!labels_guard) return log().error("{}", labels_guard.error());
    {
      auto active_guard = lock_within(state_.active_mutex, "the tray's active server");
      if (!active_guard) return log().error("{}", active_guard.error());
      const std::string active_name = state_.active ? state_.active->node.name : std::string();
      menus = label_menus_of(*state_.server_labels, active_name);
      // Every build asks afresh; the answers arrive later and re-title the items one by one.
      for (const auto& label : menus) {
        for (const auto& node : label.nodes) {
          // A node that sits in several labels is asked for once in each. The callback holds the
          // tray weakly, so a pending answer does not keep it alive, and copies the name because
          // the local menus are gone by the time of the answer.
          services_.registry->n2j_call(
              hybrid::ui_method::get_node_delay, hybrid::HybridValue::string(node.node.name),
              [self = weak_from_this(), name = node.node.name](hybrid::NativeOutcome answer) {
                if (auto tray = self.lock()) tray->get_node_delay(name, answer);
              });
        }
      }
    }
    auto menus_guard = lock_within(state_.label_menus_mutex, "the tray's server items");
    if (!menus_guard) return log().error("{}", menus_guard.error());
    state_.label_menus = menus;
  }
  // Read with none of the state locks held; it gives the traffic line its first text.
  const auto traffic = services_.traffic->get_traffic();
  Menu menu;
  {
    auto guard = lock_within(state_.label_menus_mutex, "the tray's server items");
    if (!guard) return log().error("{}", guard.error());
    // Uses the stored menus, not the local copy, so a delay or selection that came in between the
    // two locks is included.
    menu = tray_menu(state_.label_menus, traffic, services_.port->menu_rows());
  }
  if (auto set = services_.port->set_menu(menu); !set) return log().error("{}", set.error());
  // Has to follow set_menu: the new menu arrives with an empty "proxy_state" title and no fixed
  // item checked, and items are looked up in the menu last set.
  refresh_tray_items();
}

// Each guard lives until the method returns, so the locks pile up in the order started, mode, TUN.
// The first failure returns and leaves the items after it as they were.
void Tray::refresh_tray_items() {
  auto started = lock_within(state_.started_mutex, "the tray's started flag");
  if (!started) return log().error("{}", started.error());
  set_title_if_present("proxy_state", utils::locale::translate(state_.started ? "stop_proxy" : "start_proxy"));

  auto mode = lock_within(state_.mode_mutex, "the tray's proxy mode");
  if (!mode) return log().error("{}", mode.error());
  // As long as no mode is known the optional equals neither value, and both items are unchecked.
  set_selected_if_present("mode_rule", state_.mode == records::ClashMode::Rule);
  set_selected_if_present("mode_global", state_.mode == records::ClashMode::Global);

  auto tun = lock_within(state_.enable_tun_mutex, "the tray's TUN flag");
  if (!tun) return log().error("{}", tun.error());
  set_selected_if_present("tun", state_.enable_tun);

  auto auto_launch = services_.settings->enable_auto_launch();
  if (!auto_launch) return log().error("{}", auto_launch.error());
  set_selected_if_present("auto_launch", *auto_launch);
}

void Tray::refresh_server_selection(std::optional<records::ActiveServer> active) {
  // Stays empty when there is no active server, which unchecks each node that has a name.
  std::string active_name;
  {
    auto guard = lock_within(state_.active_mutex, "the tray's active server");
    if (!guard) return log().error("{}", guard.error());
    state_.active = std::move(active);
    if (state_.active) active_name = state_.active->node.name;
  }
  // The active server's lock is already released here, so the two are not held together.
  auto guard = lock_within(state_.label_menus_mutex, "the tray's server items");
  if (!guard) return log().error("{}", guard.error());
  for (auto& label : state_.label_menus) {
    for (auto& node : label.nodes) node.selected = node.node.name == active_name;
  }
  for (const auto& label : state_.label_menus) {
    // Each item is sent, not just the changed ones, so the former server loses its mark in the
    // same pass. A node listed under several labels is marked in each.
    for (const auto& node : label.nodes) set_selected_if_present(proxy_menu_id(label.code, node.node.name), node.selected);
  }
}

void Tray::set_node_delay(std::string_view name, std::int64_t delay) {
  auto guard = lock_within(state_.label_menus_mutex, "the tray's server items");
  if (!guard) return log().error("{}", guard.error());
  for (auto& label : state_.label_menus) {
    const auto node = std::ranges::find_if(label.nodes, [&](const TrayNode& n) { return n.node.name == name; });
    // Goes on with the next label, since the same node may be listed there too. Within one label
    // the first match is enough: nodes of equal name there would share one item id.
    if (node == label.nodes.end()) continue;
    node->shown_delay = delay;
    // The title is one text of name, delay and locked mark, so a new delay means building all of
    // it again.
    set_title_if_present(proxy_menu_id(label.code, name), server_item_title(*node));
  }
}

void Tray::tray_on_node_delay_reset() {
  auto guard = lock_within(state_.label_menus_mutex, "the tray's server items");
  if (!guard) return log().error("{}", guard.error());
  for (auto& label : state_.label_menus) {
    for (auto& node : label.nodes) {
      // Clears the delays without asking the page for new ones; names and locked marks stay in the
      // titles.
      node.shown_delay = delay_none;
      set_title_if_present(proxy_menu_id(label.code, node.node.name), server_item_title(node));
    }
  }
}

// Takes none of the state locks, so frequent traffic updates do not wait for a menu build that
// holds them.
void Tray::update_traffic_item(const records::Traffic& traffic) { set_title_if_present("traffic", traffic_title(traffic)); }

}  // namespace app::core::tray
