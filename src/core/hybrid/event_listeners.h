#pragma once
// The seven lists fed by the page's state reports (the native::event:: methods).
// The tray subscribes to them; the method handlers notify them.
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "records/clash_mode.h"
#include "records/params.h"
#include "records/server_list.h"
#include "runtime/listener_list.h"

namespace app::core::hybrid {

class HybridEventListeners {
 public:
  // The process-wide lists, created empty on first use.
  static HybridEventListeners& global();

  runtime::ListenerList<records::ClashMode> mode_changed{"mode changed listeners"};
  runtime::ListenerList<records::ServerLabels> servers_changed{"servers changed listeners"};
  // None when no server is active.
  runtime::ListenerList<std::optional<records::ActiveServer>> active_server_changed{"active server changed listeners"};
  runtime::ListenerList<bool> started_changed{"started changed listeners"};
  runtime::ListenerList<bool> enable_tun_changed{"TUN changed listeners"};
  runtime::ListenerList<> node_delay_reset{"node delay reset listeners"};
  runtime::ListenerList<records::DelayTestResultParams> node_delay_changed{"node delay changed listeners"};
};

// Subscribing to the process-wide lists; a listener is never removed.
std::expected<void, std::string> add_mode_changed_listener(std::function<void(const records::ClashMode&)> listener);
std::expected<void, std::string> add_servers_changed_listener(
    std::function<void(const records::ServerLabels&)> listener);
std::expected<void, std::string> add_active_server_changed_listener(
    std::function<void(const std::optional<records::ActiveServer>&)> listener);
std::expected<void, std::string> add_started_changed_listener(std::function<void(const bool&)> listener);
std::expected<void, std::string> add_enable_tun_changed_listener(std::function<void(const bool&)> listener);
std::expected<void, std::string> add_node_delay_reset_listener(std::function<void()> listener);
std::expected<void, std::string> add_node_delay_changed_listener(
    std::function<void(const records::DelayTestResultParams&)> listener);

}  // namespace app::core::hybrid
