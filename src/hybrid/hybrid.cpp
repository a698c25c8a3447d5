/*
 * Builds the table that maps method names to handlers, moves it into the registry and then
 * connects the main core's state changes to the page. The handlers keep their own copies of the
 * shared pointers and of the tray initialiser, but only a reference to the listeners. Registration
 * goes through the table twice: first for the names whose calls are tallied, then to move each
 * handler out.
 */
#include "hybrid/hybrid.h"

#include "clash/core.h"
#include "core/hybrid/ui_calls.h"
#include "hybrid/clash_methods.h"
#include "hybrid/log.h"
#include "hybrid/system_methods.h"
#include "hybrid/transfer_methods.h"

namespace app::hybrid {

// Each handler adapts the bridge's call, a parameter and a progress callback, to the arguments its
// method takes, and drops what the method does not use.
std::vector<NativeMethod> native_method_table(const NativeMethodServices& services) {
  // services.listeners must not be null. The handlers capture this reference, so the listeners
  // must outlive the table and also the registry that takes its handlers over.
  auto& listeners = *services.listeners;
  // Copied into locals because the lambdas outlive the services argument, which is only borrowed
  // for this call.
  auto init_tray = services.init_tray_state;
  auto shell = services.shell;
  auto grant = services.capability_grant;
  // A missing rule set becomes one that refuses every path, so the methods that take paths can use
  // it without a null check.
  auto paths = services.page_paths ? services.page_paths : no_page_paths();
  // A `true` after a handler: the method's calls are counted in the log, not written one by one.
  return {
      {"native::event::app::created", [init_tray](NativeValue, ProgressCallback) { return app_created(init_tray); }},
      {"native::event::clash::modeChanged",
       [&listeners](NativeValue param, ProgressCallback) { return mode_changed(listeners, std::move(param)); }},
      {"native::event::server::changed",
       [&listeners](NativeValue param, ProgressCallback) { return servers_changed(listeners, std::move(param)); }},
      {"native::event::server::activeChanged",
       [&listeners](NativeValue param, ProgressCallback) { return active_server_changed(listeners, std::move(param)); }},
      {"native::event::clash::startedChanged",
       [&listeners](NativeValue param, ProgressCallback) { return started_changed(listeners, param); }},
      {"native::event::clash::enableTunChanged",
       [&listeners](NativeValue param, ProgressCallback) { return enable_tun_changed(listeners, param); }},
      {"native::event::core::nodeDelayReset",
       [&listeners](NativeValue, ProgressCallback) { return node_delay_reset(listeners); }},
      {"native::event::core::nodeDelayChanged",
       [&listeners](NativeValue param, ProgressCallback) { return node_delay_changed(listeners, std::move(param)); },
       true},
      {"native::path::dirs", [](NativeValue, ProgressCallback) { return path_dirs(); }},
      {"native::utils::log::info",
       [](NativeValue param, ProgressCallback) { return page_log(PageLogLevel::info, std::move(param)); },
       true},
      {"native::utils::log::warn",
       [](NativeValue param, ProgressCallback) { return page_log(PageLogLevel::warn, std::move(param)); },
       true},
      {"native::utils::log::error",
       [](NativeValue param, ProgressCallback) { return page_log(PageLogLevel::error, std::move(param)); },
       true},
      {"native::utils::string::string2bytes",
       [](NativeValue param, ProgressCallback) { return string_to_bytes(std::move(param)); }},
      {"native::utils::string::bytes2String",
       [](NativeValue param, ProgressCallback) { return bytes_to_string(std::move(param)); }},
      {"native::clash::config::isRuleValid",
       [paths](NativeValue param, ProgressCallback) { return is_rule_valid(std::move(param), paths); }},
      {"native::clash::config::isConfigValid", [](NativeValue, ProgressCallback) { return is_config_valid(); }},
      {"native::clash::config::updateConfig",
       [paths](NativeValue param, ProgressCallback) { return update_config(std::move(param), paths); }},
      {"native::clash::core::start", [](NativeValue, ProgressCallback) { return start_core(); }},
      {"native::clash::core::stop", [](NativeValue, ProgressCallback) { return stop_core(); }},
      {"native::clash::core::restartCoreIfRunning",
       [](NativeValue, ProgressCallback) { return restart_core_if_running(); }},
      {"native::clash::feat::changeProxy",
       [](NativeValue param, ProgressCallback) { return change_proxy(std::move(param)); }},
      {"native::clash::feat::getRunningConfig", [](NativeValue, ProgressCallback) { return get_running_config(); }},
      {"native::core::download::download",
       [](NativeValue param, ProgressCallback progress) { return download(std::move(param), std::move(progress)); }},
      {"native::clash::feat::openDashboard", [](NativeValue, ProgressCallback) { return open_dashboard(); }},
      {"native::core::log::zipLogs",
       [paths](NativeValue param, ProgressCallback) { return zip_logs(std::move(param), paths); }},
      {"native::core::log::uploadLogs",
       [](NativeValue param, ProgressCallback progress) { return upload_logs(std::move(param), std::move(progress)); }},
      {"native::core::net::delayTest",
       [](NativeValue param, ProgressCallback) { return delay_test(std::move(param)); },
       true},
      {"native::core::system::currentTimeMillis", [](NativeValue, ProgressCallback) { return current_time_millis(); }},
      {"native::util::app::cleanAndExit",
       [shell](NativeValue, ProgressCallback) -> HandlerResult {
         // The process ends on the way, so the page is never answered, even
         // when the exit path returns here to let the event loop end.
         if (!shell) return std::unexpected(std::string("the exit path is not installed"));
         shell->clean_and_exit();
         return HandlerReply::unanswered();
       }},
      {"native::app::info::bundleIdentifier", [](NativeValue, ProgressCallback) { return bundle_identifier(); }},
      // Asked for before TUN is first switched on: here the core needs a capability for its device.
      {"native::clash::feat::grantPermission",
       [grant](NativeValue, ProgressCallback) { return grant_permission(grant); }},
      // A page that loads again (its renderer ended) takes over the connection as it runs.
      {"native::clash::core::state", [](NativeValue, ProgressCallback) { return core_state(); }},
      // A download nobody waits for any more ends, its partial file removed.
      {"native::core::download::cancel",
       [](NativeValue param, ProgressCallback) { return cancel_download(std::move(param)); }},
  };
}

// Each call hands the core manager two new listeners, so calling this again is not neutral even
// for the same registry.
void register_native_methods(NativeMethodServices services, NativeMethodRegistry& registry) {
  auto table = native_method_table(services);
  // The tray asks the page for every node's delay when it builds its server menu.
  std::vector<std::string> tallied{std::string(core::hybrid::ui_method::get_node_delay)};
  // Five table entries carry the flag: the node delay report, the three page log levels and the
  // delay test. With the name seeded above, the list ends up with six.
  for (const auto& method : table) {
    if (method.tallied) tallied.emplace_back(method.name);
  }
  // No method of this table is registered yet, so the tally list is handed over before the first
  // of them can be called.
  registry.tally_calls_of(std::move(tallied));
  // Not const, because the handlers are moved into the registry; the table must not be used for
  // calls afterwards. The name is a separate view and stays readable for the error line, and a
  // failure does not end the loop.
  for (auto& method : table) {
    if (auto stored = registry.register_native_method(std::string(method.name), std::move(method.handler)); !stored)
      log().error("{} not registered: {}", method.name, stored.error());
  }
  // The third core-state listener, after the traffic reader's and the system proxy's.
  auto bridge = registry.shared_from_this();
  // shared_from_this() needs a registry already owned by a shared_ptr and throws std::bad_weak_ptr
  // otherwise. Both listeners hold a copy of that pointer, so the registry lives at least as long
  // as they do.
  clash::CoreManager::global().add_listener(
      [bridge](bool started) { core::hybrid::notify_start_running(started, *bridge); });
  // The end of the core has its own listener because the page is also told how it ended: the flag
  // is true for CoreEnd::recovering and false for any other end.
  clash::CoreManager::global().add_end_listener([bridge](clash::CoreEnd end) {
    core::hybrid::notify_core_ended(end == clash::CoreEnd::recovering, *bridge);
  });
}

}  // namespace app::hybrid
