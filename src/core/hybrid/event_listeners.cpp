/*
 * Lets other code subscribe to the process-wide lists of page-state listeners. Each free function
 * picks its list from the one shared object, moves the listener into it and hands back the result
 * of add unchanged, so a refused subscription is visible only to a caller that checks it.
 */
#include "core/hybrid/event_listeners.h"

#include "runtime/process_wide.h"

namespace app::core::hybrid {

HybridEventListeners& HybridEventListeners::global() {
  // The holder itself is constant-initialised and so does not depend on start-up order;
  // make_default supplies the lists object.
  static constinit runtime::ProcessWide<HybridEventListeners> listeners{
      "the page-state listener lists", runtime::make_default<HybridEventListeners>};
  return listeners.get();
}

std::expected<void, std::string> add_mode_changed_listener(std::function<void(const records::ClashMode&)> listener) {
  return HybridEventListeners::global().mode_changed.add(std::move(listener));
}

std::expected<void, std::string> add_servers_changed_listener(
    std::function<void(const records::ServerLabels&)> listener) {
  return HybridEventListeners::global().servers_changed.add(std::move(listener));
}

// The listener also gets an empty optional, so it must test the value before reading it.
std::expected<void, std::string> add_active_server_changed_listener(
    std::function<void(const std::optional<records::ActiveServer>&)> listener) {
  return HybridEventListeners::global().active_server_changed.add(std::move(listener));
}

std::expected<void, std::string> add_started_changed_listener(std::function<void(const bool&)> listener) {
  return HybridEventListeners::global().started_changed.add(std::move(listener));
}

std::expected<void, std::string> add_enable_tun_changed_listener(std::function<void(const bool&)> listener) {
  return HybridEventListeners::global().enable_tun_changed.add(std::move(listener));
}

// A reset carries no data, so this listener takes no argument.
std::expected<void, std::string> add_node_delay_reset_listener(std::function<void()> listener) {
  return HybridEventListeners::global().node_delay_reset.add(std::move(listener));
}

std::expected<void, std::string> add_node_delay_changed_listener(
    std::function<void(const records::DelayTestResultParams&)> listener) {
  return HybridEventListeners::global().node_delay_changed.add(std::move(listener));
}

}  // namespace app::core::hybrid
