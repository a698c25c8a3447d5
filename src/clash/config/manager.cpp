/*
 * Turns the page's settings and node list into the main core's configuration and sends it through
 * the files pipeline. The coroutine update_config moves to the blocking pool, obtains both targets
 * and generates the main file, then the extra one. generate_config streams the document with its
 * nodes into the temporary, adds the rules when there are nodes, and after a successful check and
 * reload keeps a writer of that same document. rewrite_main_config replays that writer later. This
 * works across calls because main_target hands out one process-wide lock and one process-wide
 * in-force record.
 */
#include "clash/config/manager.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_set>

#include "clash/config/manager_extra.h"
#include "clash/config/url_host.h"
#include "clash/config/usable_nodes.h"
#include "clash/core.h"
#include "platform/descriptor.h"
#include "platform/process.h"
#include "records/yaml.h"
#include "runtime/logger.h"
#include "runtime/pools.h"
#include "runtime/process_wide.h"
#include "utils/path.h"

namespace app::clash::config::manager {
namespace {

spdlog::logger& log() { return runtime::logger_of<"app::clash::config::manager">(); }

// Hosts that must resolve to their real addresses even in fake-IP mode:
// peer-to-peer and connectivity checks break on a made-up address.
constexpr std::array<std::string_view, 13> fake_ip_filter_builtin{
    "+.stun.*.*",
    "+.stun.*.*.*",
    "+.stun.*.*.*.*",
    "+.stun.*.*.*.*.*",
    "lens.l.google.com",
    "*.srv.nintendo.net",
    "*.stun.playstation.net",
    "xbox.*.*.microsoft.com",
    "*.*.xboxlive.com",
    "*.msftncsi.com",
    "*.msftconnecttest.com",
    "*.nflxvideo.net",
    "WORKGROUP",
};

constexpr std::string_view url_test_group = "PROXY-url-test";
constexpr std::string_view select_group = "PROXY";
constexpr std::uint64_t url_test_interval = 300;

// A missing list and an empty one are treated alike: neither proxies nor groups are made from
// them.
bool has_nodes(const std::optional<records::Servers>& servers) { return servers && !servers->nodes.empty(); }

// The page named the file and the caller resolved its links: one put in its
// place since is not followed.
std::expected<records::Rules, std::string> read_rule_file(const std::string& path) {
  auto file = platform::open_for_reading(path, platform::Links::refuse);
  if (!file) return std::unexpected(file.error());
  auto text = platform::read_all(*file);
  if (!text) return std::unexpected(text.error());
  return records::read_rules(*text);
}

}  // namespace

ConfigInputs inputs_from(records::UpdateConfigParams params) {
  ConfigInputs inputs;
  inputs.api_server = std::move(params.api_server);
  // An empty text means that the page chose nothing, so the default of ConfigInputs stays.
  if (!params.enhanced_mode.empty()) inputs.enhanced_mode = std::move(params.enhanced_mode);
  inputs.enable_tun = params.enable_tun;
  inputs.servers = std::move(params.servers);
  // Filtered once, before anything is built: proxies, group names, DNS filter and the test for
  // rules then all see the same nodes. If none is left, the configuration is written as one
  // without nodes.
  if (inputs.servers) keep_usable_nodes(inputs.servers->nodes, "app::clash::config::manager");
  inputs.rule_path = std::move(params.rule_path);
  inputs.route = params.route != 0;
  return inputs;
}

std::vector<std::string> nameservers(bool route) {
  // "8.8.8.4" is meant as written.
  if (route) return {"8.8.8.8", "8.8.8.4", "1.1.1.1"};
  return {"114.114.114.114", "223.5.5.5", "119.29.29.29", "8.8.8.8"};
}

// The filter holds the built-in patterns, then each node's host name once, in node order. Two
// nodes on one host name and a third on an IPv4 literal give 13 + 1 = 14 entries.
records::Dns fake_ip_dns(const std::optional<records::Servers>& servers, bool route,
                         std::optional<std::string> enhanced_mode) {
  std::vector<std::string> filter(fake_ip_filter_builtin.begin(), fake_ip_filter_builtin.end());
  if (servers) {
    // Thousands of nodes often share a few hundred hosts: look them up, don't scan.
    std::unordered_set<std::string_view> seen(fake_ip_filter_builtin.begin(), fake_ip_filter_builtin.end());
    for (const auto& node : servers->nodes) {
      const auto& host = node.server;
      // Address literals are left out, since they need no name lookup that could return a made-up
      // address.
      if (seen.contains(host) || url_host::is_ipv4_literal(host) || url_host::is_ipv6_literal(host)) continue;
      // The set holds views, not copies. They point into the node list, which does not change
      // here, and not into filter, whose strings may move when it grows.
      seen.insert(host);
      filter.push_back(host);
    }
  }
  records::Dns dns;
  dns.enable = true;
  dns.use_hosts = true;
  dns.nameserver = nameservers(route);
  dns.enhanced_mode = std::move(enhanced_mode);
  dns.fake_ip_range = "198.18.0.1/16";
  dns.fake_ip_filter = std::move(filter);
  return dns;
}

records::Dns default_dns(bool route) {
  records::Dns dns;
  dns.enable = true;
  dns.use_hosts = false;
  dns.nameserver = nameservers(route);
  return dns;
}

// The values are given by position, so a change in the field order of records::Tun has to be
// followed here.
records::Tun default_tun() { return {true, "gvisor", std::vector<std::string>{"any:53"}, true, true}; }

std::optional<std::vector<records::Proxy>> nodes_to_proxies(const std::optional<records::Servers>& servers) {
  if (!has_nodes(servers)) return std::nullopt;
  // A node is a proxy with the service's own keys besides: keeping the proxy
  // part carries every proxy key over unchanged and drops the others.
  std::vector<records::Proxy> proxies;
  // This copies every proxy. generate_config avoids that by passing the nodes themselves to the
  // writer.
  proxies.reserve(servers->nodes.size());
  for (const auto& node : servers->nodes) proxies.push_back(static_cast<const records::Proxy&>(node));
  return proxies;
}

// Nodes A and B give a url-test group of [A, B] and a select group of [PROXY-url-test, A, B]. The
// select group names the other one, so both must use the same constant.
std::optional<std::vector<records::ProxyGroup>> build_proxy_groups(const std::optional<records::Servers>& servers) {
  if (!has_nodes(servers)) return std::nullopt;
  std::vector<std::string> names;
  names.reserve(servers->nodes.size());
  for (const auto& node : servers->nodes) names.push_back(node.name);
  std::vector<std::string> choices{std::string(url_test_group)};
  // The names are copied into choices before the list below moves them into the first group. The
  // other way round, the select group would offer nothing but the url-test group.
  choices.insert(choices.end(), names.begin(), names.end());
  return std::vector<records::ProxyGroup>{
      {std::string(url_test_group), "url-test", std::move(names), servers->test_url, url_test_interval},
      {std::string(select_group), "select", std::move(choices), std::nullopt, std::nullopt},
  };
}

// Returns a reference, either into servers or to the static empty list, so a long node list is not
// copied. It must not outlive the servers passed in.
const std::vector<records::Node>& nodes_of(const std::optional<records::Servers>& servers) {
  static const std::vector<records::Node> none;
  return servers ? servers->nodes : none;
}

// The complete configuration as one value, proxies included, whereas generate_config takes the
// variant without them.
records::ClashConfig main_config(const ConfigInputs& inputs, const core::ClashInfo& info) {
  auto config = main_config_without_proxies(inputs, info);
  config.proxies = nodes_to_proxies(inputs.servers);
  return config;
}

// Leaves proxies unset, though the groups already name the nodes. Whoever writes the result must
// therefore supply the nodes of the same inputs, as write_document does.
records::ClashConfig main_config_without_proxies(const ConfigInputs& inputs, const core::ClashInfo& info) {
  records::ClashConfig config;
  config.mixed_port = info.port;
  config.mode = "rule";
  config.external_controller = info.server;
  config.secret = info.secret;
  config.external_ui = "ui";
  config.dns = fake_ip_dns(inputs.servers, inputs.route, inputs.enhanced_mode);
  if (inputs.enable_tun) config.tun = default_tun();
  config.proxy_groups = build_proxy_groups(inputs.servers);
  return config;
}

// There are three outcomes: an error when the address cannot be parsed, an empty optional when it
// has no host, and otherwise one rule. A host api.example.com gives
// "DOMAIN,api.example.com,DIRECT".
std::expected<std::optional<std::string>, std::string> api_server_rule(const std::string& api_server) {
  auto host = url_host::host_of(api_server);
  if (!host) return std::unexpected(host.error());
  if (!*host) return std::optional<std::string>{};
  const auto& text = (*host)->text;
  // An IPv6 host needs the IPv6 rule: a DOMAIN rule with the bracketed text never matches.
  if ((*host)->kind == url_host::HostKind::ipv6) return "IP-CIDR6," + text + "/128,DIRECT,no-resolve";
  // An IPv4 literal is matched as an address as well. The /32, like the /128 above, covers exactly
  // that one address.
  if (url_host::is_ipv4_literal(text)) return "IP-CIDR," + text + "/32,DIRECT,no-resolve";
  return "DOMAIN," + text + ",DIRECT";
}

std::expected<records::Rules, std::string> build_rules(const ConfigInputs& inputs) {
  records::Rules rules;
  if (inputs.rule_path) {
    auto read = read_rule_file(*inputs.rule_path);
    if (!read) return std::unexpected(read.error());
    rules = std::move(*read);
  }
  auto rule = api_server_rule(inputs.api_server);
  if (!rule) return std::unexpected(rule.error());
  if (*rule) {
    // Put first because the core takes the first rule that matches: a broader rule from the file
    // would otherwise send the API server's traffic through a proxy.
    rules.rules.insert(rules.rules.begin(), std::move(**rule));
  } else {
    // An address without a host does not fail the run. The rules then go out without the direct
    // entry, and without a rule file they are empty.
    log().warn("Wrong apiServer: {}", inputs.api_server);
  }
  return rules;
}

namespace {

std::expected<void, std::string> write_document(platform::AtomicFile& temp, const records::ClashConfig& config,
                                                const ConfigInputs& inputs) {
  return files::write_yaml(temp,
                           [&](auto& writer) { records::write_config(writer, config, nodes_of(inputs.servers)); });
}

// A second pass over the same temporary, so the rules land behind the document. The kept writer
// has to make the two calls in this order too.
std::expected<void, std::string> append_rules(platform::AtomicFile& temp, const records::Rules& rules) {
  return files::write_yaml(temp, [&](auto& writer) { records::yaml::write(writer, rules); });
}

}  // namespace

std::expected<void, std::string> generate_config(const ConfigInputs& inputs, const files::ConfigTarget& target) {
  // Held until the function returns, so the rename and the keep below belong to one run and no
  // other run of this target comes between them.
  auto run = files::begin_run(target);
  if (!run) return std::unexpected(run.error());
  auto temp = files::open_temporary(target);
  if (!temp) return std::unexpected(temp.error());
  auto config = main_config_without_proxies(inputs, target.info);
  if (auto written = write_document(*temp, config, inputs); !written) return written;
  // Without a proxy the core needs no rules: the rule file and the API server are not even read.
  std::optional<records::Rules> rules;
  if (!nodes_of(inputs.servers).empty()) {
    auto built = build_rules(inputs);
    // An unreadable rule file or a malformed API address ends the run before the check and the
    // rename, so the final file keeps its earlier content.
    if (!built) return std::unexpected(built.error());
    if (auto appended = append_rules(*temp, *built); !appended) return appended;
    rules = std::move(*built);
  }
  // On failure the function leaves before keep, and the writer of the last successful run remains
  // the one that is replayed.
  if (auto in_force = files::check_rename_reload(target, *temp); !in_force) return in_force;
  // The same text again, with the rules as they were read now: a rule file changed since is not read again.
  target.in_force->keep([inputs, config = std::move(config), rules = std::move(rules)](platform::AtomicFile& file) {
    if (auto written = write_document(file, config, inputs); !written) return written;
    return rules ? append_rules(file, *rules) : std::expected<void, std::string>{};
  });
  return {};
}

std::expected<void, std::string> update_config(const ConfigInputs& inputs, const files::ConfigTarget& main_target,
                                               const files::ConfigTarget& extra_target) {
  // The extra core's file is not touched when the main one fails. A failure of the extra one is
  // returned with the main configuration already in force.
  if (auto main = generate_config(inputs, main_target); !main) return main;
  return manager_extra::update_extra_config(inputs.servers, inputs.route, extra_target);
}

// Taking inputs by value puts them in the coroutine's frame, where they live until the awaited job
// has ended, so the job may refer to them.
runtime::Task<std::expected<void, std::string>> update_config(ConfigInputs inputs) {
  // Named, by reference (see "Coroutines under GCC 12" in src/README.md).
  auto job = [&inputs]() -> std::expected<void, std::string> {
    auto main = main_target();
    if (!main) return std::unexpected(main.error());
    // Both targets are obtained before anything is written: if the extra one is not to be had, the
    // main configuration stays as it was.
    auto extra = manager_extra::extra_target();
    if (!extra) return std::unexpected(extra.error());
    return update_config(inputs, *main, *extra);
  };
  co_return co_await runtime::run_blocking(std::move(job));
}

runtime::Task<std::expected<void, std::string>> check_config(std::filesystem::path path) {
  // Named, by reference (see "Coroutines under GCC 12" in src/README.md).
  auto job = [&path] { return test_config_with_core(path); };
  co_return co_await runtime::run_blocking(std::move(job));
}

runtime::Task<std::expected<void, std::string>> is_rule_valid(std::string path) {
  // Named, by reference (see "Coroutines under GCC 12" in src/README.md).
  auto job = [&path]() -> std::expected<void, std::string> {
    // Reads and parses just as build_rules does and drops the result, so a file that passes is one
    // generate_config could read at that moment.
    auto rules = read_rule_file(path);
    if (!rules) return std::unexpected(rules.error());
    return {};
  };
  co_return co_await runtime::run_blocking(std::move(job));
}

std::expected<void, std::string> test_config_with_core(const std::filesystem::path& path) {
  // The program is given as a function, so it is looked up anew at each check and a failed lookup
  // becomes that check's error.
  return files::test_config_with_core({[] { return platform::resolve_sidecar("core"); },
                                       utils::path::Path::global().clash_dir},
                                      path);
}

// Each call reads the core's info afresh, but the lock and the in-force record are the same
// objects every time. With the defaults of ConfigTarget each call would get its own, and updates
// would neither wait for each other nor find the kept writer.
std::expected<files::ConfigTarget, std::string> main_target() {
  // One update of the main core's configuration at a time, process-wide.
  static constinit runtime::ProcessWide<std::timed_mutex> serial{"the main configuration's update lock",
                                                                 runtime::make_default<std::timed_mutex>};
  auto info = core::clash_info();
  if (!info) return std::unexpected(info.error());
  static constinit runtime::ProcessWide<files::InForce> in_force{"the main configuration in force",
                                                                 runtime::make_default<files::InForce>};
  // Filled by position, in the field order of ConfigTarget.
  return files::ConfigTarget{*info,
                             utils::path::Path::global().clash_config_path,
                             [](const std::filesystem::path& path) { return test_config_with_core(path); },
                             [] { return CoreManager::global().is_running(); },
                             serial.shared(),
                             &log(),
                             in_force.shared()};
}

// The new target shares the in-force record, so it finds the document that an earlier update kept.
// Before the first successful update this returns nothing_in_force_text.
std::expected<void, std::string> rewrite_main_config() {
  auto target = main_target();
  if (!target) return std::unexpected(target.error());
  return files::rewrite_in_force(*target);
}

bool main_config_in_force() {
  auto target = main_target();
  // Also false when the target cannot be made. The serial lock is not taken, so an update still
  // under way does not delay the answer, and its document does not count yet.
  return target && target->in_force->writer() != nullptr;
}

}  // namespace app::clash::config::manager
