#pragma once
// The page methods the native side calls, and the calls made on the tray's
// behalf and on core start.
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "core/hybrid/registry.h"
#include "records/server_list.h"

namespace app::core::hybrid {

namespace ui_method {
inline constexpr std::string_view start_running = "app::event::clash::startRunning";
// String: "recovering" or "failed", see clash::CoreEnd.
inline constexpr std::string_view core_ended = "app::event::clash::coreEnded";
inline constexpr std::string_view is_clash_started = "app::clash::state::isClashStarted";  // answers bool
inline constexpr std::string_view get_mode = "app::clash::feat::getMode";                // String: a mode
inline constexpr std::string_view get_servers = "app::server::getServers";               // String: server list
inline constexpr std::string_view get_active_server = "app::server::getActiveServer";    // String: server
inline constexpr std::string_view get_enable_tun = "app::clash::getEnableTun";           // answers Boolean
inline constexpr std::string_view get_node_delay = "app::core::getNodeDelay";            // Number
inline constexpr std::string_view set_mode = "app::clash::feat::setMode";
inline constexpr std::string_view start_clash = "app::clash::state::startClash";
inline constexpr std::string_view stop_clash = "app::clash::state::stopClash";
inline constexpr std::string_view set_enable_tun = "app::clash::setEnableTun";
inline constexpr std::string_view delay_test_all = "app::core::delayTestAll";
inline constexpr std::string_view active_server = "app::server::activeServer";
}  // namespace ui_method

// The type words of the answer kind check for the two flag queries.
inline constexpr std::string_view is_clash_started_type = "bool";
inline constexpr std::string_view get_enable_tun_type = "Boolean";

// Told whether the page took the call; whatever it answered is dropped.
using CallDone = std::move_only_function<void(std::expected<void, std::string>)>;

// Asks the page to switch TUN on or off.
void set_enable_tun(bool enable, CallDone done = nullptr,
                    NativeMethodRegistry& registry = NativeMethodRegistry::global());

// Asks the page to test the delay of every node.
void delay_test_all(CallDone done = nullptr, NativeMethodRegistry& registry = NativeMethodRegistry::global());

// Asks the page to make a server active. The parameter is the text
// {"node":<the node as its writer gives it>,"labelCode":<code>}.
void active_server(const records::ServerNode& node, std::string_view label_code, CallDone done = nullptr,
                   NativeMethodRegistry& registry = NativeMethodRegistry::global());

// The bridge's core-state listener: tells the page when the core has started.
void notify_start_running(bool started, NativeMethodRegistry& registry = NativeMethodRegistry::global());

// Tells the page that the wanted main core ended by itself: the page owns the
// connection's state and says so on screen and in the tray.
void notify_core_ended(bool recovering, NativeMethodRegistry& registry = NativeMethodRegistry::global());

}  // namespace app::core::hybrid
