#pragma once
// The native methods that drive the cores: their configuration, the main
// core's start and stop, proxy selection, delay tests, the running
// configuration, the dashboard and the TUN permission. Everything that waits
// on a process or a controller runs as a task.
#include <expected>
#include <memory>
#include <string>

#include "clash/core.h"
#include "core/clash_info.h"
#include "hybrid/handler.h"
#include "hybrid/page_paths.h"
#include "platform/capability_grant.h"

namespace app::hybrid {

// "http://<controller>/ui/#/setup?hostname=<host>&port=<port>&secret=<secret>".
std::expected<std::string, std::string> dashboard_url(const core::ClashInfo& info);

// The rule file the page names must be one that paths let it read.
HandlerResult is_rule_valid(NativeValue param, std::shared_ptr<const PagePaths> paths);
// True once this run put a configuration of the main core in force (it passed
// the core's check then); false, with a warning, before. Never an error.
HandlerResult is_config_valid();
HandlerResult update_config(NativeValue param, std::shared_ptr<const PagePaths> paths);
HandlerResult start_core();
// {"wanted", "running"} of the main core as JSON text: what a page that loads
// again takes over before it shows the connection.
HandlerResult core_state();
std::string core_state_json(const clash::CoreManager::State& state);
// Answers no value whatever the stop found.
HandlerResult stop_core();
HandlerResult restart_core_if_running();
HandlerResult change_proxy(NativeValue param);
// The running configuration of the main core as JSON text.
HandlerResult get_running_config();
HandlerResult open_dashboard();
// The node's delay in milliseconds, measured through the extra core.
HandlerResult delay_test(NativeValue param);
// Lets the core program create a TUN device.
HandlerResult grant_permission(std::shared_ptr<platform::CapabilityGrant> grant);

}  // namespace app::hybrid
