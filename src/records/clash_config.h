#pragma once
// The YAML configuration document of a core: the top-level mapping with its
// DNS and TUN sections, proxies and proxy groups, followed in the same file
// by the rules. Optional keys without a value are left out; the core's
// documents never hold a null.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/node.h"
#include "records/proxy.h"
#include "records/record.h"
#include "records/yaml/writer.h"

namespace app::records {

struct Dns {
  bool enable = false;
  std::optional<bool> use_hosts;
  std::optional<std::vector<std::string>> default_nameserver;
  std::vector<std::string> nameserver;
  std::optional<std::vector<std::string>> fallback;
  std::optional<std::string> enhanced_mode;
  std::optional<std::string> fake_ip_range;
  std::optional<std::vector<std::string>> fake_ip_filter;
  friend bool operator==(const Dns&, const Dns&) = default;
};
constexpr auto describe(const Dns*) {
  return record("Dns", Absent::skip, field("enable", &Dns::enable), field("use-hosts", &Dns::use_hosts),
                field("default-nameserver", &Dns::default_nameserver), field("nameserver", &Dns::nameserver),
                field("fallback", &Dns::fallback), field("enhanced-mode", &Dns::enhanced_mode),
                field("fake-ip-range", &Dns::fake_ip_range), field("fake-ip-filter", &Dns::fake_ip_filter));
}

// Also the `tun` section of a core's running configuration, read from JSON.
struct Tun {
  bool enable = false;
  std::string stack;
  std::optional<std::vector<std::string>> dns_hijack;
  bool auto_route = false;
  bool auto_detect_interface = false;
  friend bool operator==(const Tun&, const Tun&) = default;
};
constexpr auto describe(const Tun*) {
  return record("Tun", Absent::skip, field("enable", &Tun::enable), field("stack", &Tun::stack),
                field("dns-hijack", &Tun::dns_hijack), field("auto-route", &Tun::auto_route),
                field("auto-detect-interface", &Tun::auto_detect_interface));
}

struct ProxyGroup {
  std::string name;
  std::string type;
  std::vector<std::string> proxies;
  std::optional<std::string> url;
  std::optional<std::uint64_t> interval;
  friend bool operator==(const ProxyGroup&, const ProxyGroup&) = default;
};
constexpr auto describe(const ProxyGroup*) {
  return record("ProxyGroup", Absent::skip, field("name", &ProxyGroup::name), field("type", &ProxyGroup::type),
                field("proxies", &ProxyGroup::proxies), field("url", &ProxyGroup::url),
                field("interval", &ProxyGroup::interval));
}

// No `rules` key: the rules follow this mapping's text in the same file.
struct ClashConfig {
  std::optional<std::uint16_t> port;
  std::optional<std::uint16_t> socks_port;
  std::optional<std::uint16_t> mixed_port;
  std::string mode;
  std::string external_controller;
  std::string secret;
  std::optional<std::string> external_ui;
  std::optional<Dns> dns;
  std::optional<Tun> tun;
  std::optional<std::vector<Proxy>> proxies;
  std::optional<std::vector<ProxyGroup>> proxy_groups;
  friend bool operator==(const ClashConfig&, const ClashConfig&) = default;
};
constexpr auto describe(const ClashConfig*) {
  return record("ClashConfig", Absent::skip, field("port", &ClashConfig::port),
                field("socks-port", &ClashConfig::socks_port), field("mixed-port", &ClashConfig::mixed_port),
                field("mode", &ClashConfig::mode), field("external-controller", &ClashConfig::external_controller),
                field("secret", &ClashConfig::secret), field("external-ui", &ClashConfig::external_ui),
                field("dns", &ClashConfig::dns), field("tun", &ClashConfig::tun),
                field("proxies", &ClashConfig::proxies), field("proxy-groups", &ClashConfig::proxy_groups));
}

// A rule file, or the rules of a core's configuration: one rule per line of the core's rule syntax.
struct Rules {
  std::vector<std::string> rules;
  friend bool operator==(const Rules&, const Rules&) = default;
};
constexpr auto describe(const Rules*) { return record("Rules", Absent::skip, field("rules", &Rules::rules)); }

// The extra core only answers delay tests: every connection goes direct.
inline constexpr std::string_view kExtraCoreRules = "rules:\n- MATCH,DIRECT";

// The file of the main core: the configuration, then its rules.
std::string main_core_document(const ClashConfig& config, const Rules& rules);
// The file of the extra core: the configuration, then the fixed direct rule.
std::string extra_core_document(const ClashConfig& config);

// The text to_yaml gives for the configuration with the nodes' proxy parts as
// its proxies (none when there are no nodes) in place of config.proxies: a
// configuration update writes the request's tens of thousands of nodes
// straight from the request instead of copying them into proxies first.
std::string config_text(const ClashConfig& config, const std::vector<Node>& nodes);
// The same text into a writer (which may hand it to a file as it grows).
void write_config(yaml::Writer& writer, const ClashConfig& config, const std::vector<Node>& nodes);
// Reads a rule file. Its failure texts name the values met by their kind
// only: the file is one the page names, and no part of it reaches the page.
std::expected<Rules, std::string> read_rules(std::string_view yaml);

}  // namespace app::records
