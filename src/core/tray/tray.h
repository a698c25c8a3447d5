#pragma once
// The tray: its menu built from the page's connection state, kept current from
// the page's reports and the live traffic, and its clicks turned into page
// calls or desktop actions. The tray never changes the connection itself: the
// page owns it, and the tray only asks.
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "clash/traffic.h"
#include "core/hybrid/event_listeners.h"
#include "core/hybrid/registry.h"
#include "core/tray/port.h"
#include "core/tray/state.h"
#include "enhance/setting.h"
#include "records/params.h"

namespace app::core::tray {

// What the tray works with; the composition root fills it, tests give doubles.
struct TrayServices {
  std::shared_ptr<TrayPort> port;
  hybrid::NativeMethodRegistry* registry = nullptr;
  hybrid::HybridEventListeners* listeners = nullptr;
  std::shared_ptr<clash::traffic::TrafficMonitor> traffic;
  enhance::setting::SettingManager* settings = nullptr;
  // Shows the main window without fitting it.
  std::function<void()> show_main_window;
  // Flips auto-start; its failure text is logged and shown to the user.
  std::function<std::expected<void, std::string>()> toggle_auto_launch;
  // Shows the user a short message from the tray (the desktop's notification).
  std::function<void(const std::string&)> tell_user;
  // The exit path.
  std::function<void()> quit;
};

// Threads: every member may be called from any thread. The state is guarded
// by the tray's own timed locks and the port carries changes out on the
// desktop's thread, so no member waits for the main thread. The clicks, the
// page's answers and its state reports arrive on the main thread (the page's
// channel), the traffic line on the worker pool; the services' callbacks
// (show_main_window, toggle_auto_launch, quit) run on the thread of the click.
class Tray : public std::enable_shared_from_this<Tray> {
 public:
  static std::shared_ptr<Tray> create(TrayServices services);

  // A click on the icon or on a menu item.
  void on_system_tray_event(const TrayEvent& event);

  // The page reports it was created: ask it for its state and subscribe to
  // its reports, the traffic and the auto-start setting. Each run subscribes
  // again, so after two runs every report reaches the tray twice.
  void init_tray_state();

  // Answers of the page to the queries.
  void is_clash_started(const hybrid::NativeOutcome& answer);
  void get_clash_mode(const hybrid::NativeOutcome& answer);
  void get_servers(const hybrid::NativeOutcome& answer);
  void get_active_server(const hybrid::NativeOutcome& answer);
  void get_enable_tun(const hybrid::NativeOutcome& answer);
  void get_node_delay(const std::string& name, const hybrid::NativeOutcome& answer);

  // The page's state reports.
  void tray_on_started_changed(bool started);
  void tray_on_mode_changed(records::ClashMode mode);
  void tray_on_servers_changed(const records::ServerLabels& labels);
  void tray_on_active_server_changed(const std::optional<records::ActiveServer>& active);
  void tray_on_enable_tun_changed(bool enable);
  void tray_on_node_delay_reset();
  void tray_on_node_delay_changed(const records::DelayTestResultParams& result);

  // Replaces the server list and the whole menu, and asks the page for every node's delay.
  void build_tray_menu(records::ServerLabels labels);
  // The title of "proxy_state" and the check marks of the mode, TUN and auto-start items.
  void refresh_tray_items();
  // Stores the active server and moves the server items' check marks.
  void refresh_server_selection(std::optional<records::ActiveServer> active);
  // Stores a node's delay and re-titles its items in every label.
  void set_node_delay(std::string_view name, std::int64_t delay);
  // The traffic line.
  void update_traffic_item(const records::Traffic& traffic);

  // For tests: the state as the tray holds it.
  TrayState& state() { return state_; }

 private:
  explicit Tray(TrayServices services);

  // Sets an item's title or check mark when the menu has it; a failure is logged.
  void set_title_if_present(std::string_view id, std::string_view title);
  void set_selected_if_present(std::string_view id, bool selected);
  void ask_page(std::string_view method, void (Tray::*handler)(const hybrid::NativeOutcome&));
  void click_server_item(const records::ProxyMenu& item);
  void subscribe();

  TrayServices services_;
  TrayState state_;
};

// The process-wide tray, once the composition root installed it.
void install_tray(std::shared_ptr<Tray> tray);
std::shared_ptr<Tray> installed_tray();

// The process-wide tray's operations. Without an installed tray a tray event
// is logged and dropped, and the page's creation report fails with a text.
void on_system_tray_event(const TrayEvent& event);
std::expected<void, std::string> init_tray_state();

}  // namespace app::core::tray
