/*
 * Turns each state report of the page into one notification of a listener list. A handler decodes
 * its parameter first and notifies only if that succeeded, so a malformed report reaches no
 * listener and its error text becomes the handler's result. A failing notification is passed back
 * the same way; otherwise the reply is immediate and carries no value.
 */
#include "hybrid/event_methods.h"

#include "hybrid/param.h"
#include "records/clash_mode.h"
#include "records/params.h"
#include "records/server_list.h"

namespace app::hybrid {
namespace {

HandlerResult answered(const std::expected<void, std::string>& notified) {
  if (!notified) return std::unexpected(notified.error());
  return HandlerReply::immediate();
}

// Reads the parameter as the list's value and notifies the list with it.
template <class Value, class List, class Read>
HandlerResult report(List& list, Read&& read) {
  // The reader runs within this call, which is why the handlers' lambdas may capture their
  // parameter by reference and move out of it.
  std::expected<Value, std::string> value = read();
  if (!value) return std::unexpected(std::move(value.error()));
  return answered(list.notify(*value));
}

}  // namespace

HandlerResult app_created(const TrayInit& init_tray_state) {
  if (!init_tray_state) return HandlerReply::immediate();
  return answered(init_tray_state());
}

HandlerResult mode_changed(HybridEventListeners& listeners, NativeValue param) {
  // Two checks in turn: the parameter must be a string, then the string must name a mode. Either
  // failure ends the report before the list is touched.
  return report<records::ClashMode>(listeners.mode_changed, [&]() -> std::expected<records::ClashMode, std::string> {
    auto text = text_param(std::move(param));
    if (!text) return std::unexpected(std::move(text.error()));
    return records::clash_mode_from_text(*text);
  });
}

HandlerResult servers_changed(HybridEventListeners& listeners, NativeValue param) {
  return report<records::ServerLabels>(listeners.servers_changed,
                                       [&] { return record_param<records::ServerLabels>(std::move(param)); });
}

HandlerResult active_server_changed(HybridEventListeners& listeners, NativeValue param) {
  using Active = std::optional<records::ActiveServer>;
  return report<Active>(listeners.active_server_changed, [&]() -> std::expected<Active, std::string> {
    // An absent parameter is a valid report here and notifies with an empty optional; one that is
    // present must still be a string holding the record's JSON.
    if (!param) return Active{};
    return record_param<records::ActiveServer>(std::move(param));
  });
}

HandlerResult started_changed(HybridEventListeners& listeners, const NativeValue& param) {
  return report<bool>(listeners.started_changed, [&] { return flag_param(param); });
}

HandlerResult enable_tun_changed(HybridEventListeners& listeners, const NativeValue& param) {
  return report<bool>(listeners.enable_tun_changed, [&] { return flag_param(param); });
}

HandlerResult node_delay_reset(HybridEventListeners& listeners) { return answered(listeners.node_delay_reset.notify()); }

HandlerResult node_delay_changed(HybridEventListeners& listeners, NativeValue param) {
  return report<records::DelayTestResultParams>(
      listeners.node_delay_changed, [&] { return record_param<records::DelayTestResultParams>(std::move(param)); });
}

}  // namespace app::hybrid
