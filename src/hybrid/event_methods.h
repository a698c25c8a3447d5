#pragma once
// The page's state reports (native::event::...): each feeds one list of
// page-state listeners and answers at once with no value.
#include <expected>
#include <functional>
#include <string>

#include "core/hybrid/event_listeners.h"
#include "hybrid/handler.h"

namespace app::hybrid {

using core::hybrid::HybridEventListeners;

// The tray's initialisation: queries the page's state and subscribes the tray.
using TrayInit = std::function<std::expected<void, std::string>()>;

// The page reports it has been created; every report initialises the tray once more.
HandlerResult app_created(const TrayInit& init_tray_state);
HandlerResult mode_changed(HybridEventListeners& listeners, NativeValue param);
HandlerResult servers_changed(HybridEventListeners& listeners, NativeValue param);
// No parameter means that no server is active.
HandlerResult active_server_changed(HybridEventListeners& listeners, NativeValue param);
HandlerResult started_changed(HybridEventListeners& listeners, const NativeValue& param);
HandlerResult enable_tun_changed(HybridEventListeners& listeners, const NativeValue& param);
HandlerResult node_delay_reset(HybridEventListeners& listeners);
HandlerResult node_delay_changed(HybridEventListeners& listeners, NativeValue param);

}  // namespace app::hybrid
