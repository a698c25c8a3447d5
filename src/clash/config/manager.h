#pragma once
// The main core's configuration: what the page's connection settings make of
// it, and the update that writes, checks and reloads both cores' files.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "clash/config/files.h"
#include "core/clash_info.h"
#include "records/clash_config.h"
#include "records/node.h"
#include "records/params.h"
#include "runtime/asio.h"

namespace app::clash::config::manager {

// What shapes a configuration, as the page sends it.
struct ConfigInputs {
  std::string api_server;                    // the service's address; its host bypasses the proxy
  std::optional<std::string> enhanced_mode;  // DNS enhanced mode ("fake-ip"), or none
  bool enable_tun = false;
  std::optional<records::Servers> servers;
  std::optional<std::string> rule_path;  // the rule file the page chose, its links resolved (a link there is refused)
  bool route = false;                    // true for every route but 0
};

// The inputs of the page's request: an empty enhanced mode is none, only
// route 0 or not 0 matters, and only the nodes the core can take are kept
// (a repeated name numbered).
ConfigInputs inputs_from(records::UpdateConfigParams params);

// The nameservers of both cores, chosen by the route flag.
std::vector<std::string> nameservers(bool route);

records::Dns fake_ip_dns(const std::optional<records::Servers>& servers, bool route,
                         std::optional<std::string> enhanced_mode);
records::Dns default_dns(bool route);
records::Tun default_tun();
// The nodes as the core's proxies, in node order; none without nodes.
std::optional<std::vector<records::Proxy>> nodes_to_proxies(const std::optional<records::Servers>& servers);
// "PROXY-url-test" over every node and "PROXY" to pick among them; none without nodes.
std::optional<std::vector<records::ProxyGroup>> build_proxy_groups(const std::optional<records::Servers>& servers);

// The main core's document without its rules.
records::ClashConfig main_config(const ConfigInputs& inputs, const core::ClashInfo& info);
// The same without its proxies: the update writes those straight from the nodes.
records::ClashConfig main_config_without_proxies(const ConfigInputs& inputs, const core::ClashInfo& info);

// The request's nodes, or none.
const std::vector<records::Node>& nodes_of(const std::optional<records::Servers>& servers);

// The rule that sends the API server's host direct, or none for a URL without
// a host. Fails with the URL reader's text when api_server is no absolute URL.
std::expected<std::optional<std::string>, std::string> api_server_rule(const std::string& api_server);

// The rules of the main core: the API server's rule, then the rule file's.
std::expected<records::Rules, std::string> build_rules(const ConfigInputs& inputs);

// Writes, checks and puts in force the main core's file (blocking).
std::expected<void, std::string> generate_config(const ConfigInputs& inputs, const files::ConfigTarget& target);

// The main core's file, then the extra core's (blocking). A failure of the
// extra core's file is reported although the main core's is already in force.
std::expected<void, std::string> update_config(const ConfigInputs& inputs, const files::ConfigTarget& main_target,
                                               const files::ConfigTarget& extra_target);

// The same for the two cores of the application, on the blocking pool.
runtime::Task<std::expected<void, std::string>> update_config(ConfigInputs inputs);

// The core's check of the main core's final file, on the blocking pool.
runtime::Task<std::expected<void, std::string>> check_config(std::filesystem::path path);

// Whether the file is a readable rule file; a failure is its reader's text.
// A link at path is refused: the caller passes the path with its links resolved.
runtime::Task<std::expected<void, std::string>> is_rule_valid(std::string path);

// The application's core check: "core" beside our executable, with the main core's home.
std::expected<void, std::string> test_config_with_core(const std::filesystem::path& path);

// The main core of the application as the pipeline sees it.
std::expected<files::ConfigTarget, std::string> main_target();

// The main core's file written again from what was last put in force (blocking):
// the core is started on it, whatever the file on disk was changed to meanwhile.
std::expected<void, std::string> rewrite_main_config();

// Whether this run put a configuration of the main core in force: the only
// one the core is started on.
bool main_config_in_force();

}  // namespace app::clash::config::manager
