// What the two cores' documents hold for the page's connection settings.
#include <gtest/gtest.h>

#include <fstream>

#include "clash/config/manager.h"
#include "clash/config/manager_extra.h"
#include "clash/config/builder_fixture.h"
#include "support/yaml_oracle.h"
#include "records/yaml.h"
#include "support/temp_dir.h"

namespace app::clash::config {
namespace {

using manager::ConfigInputs;
using records::JsonValue;

// The main document with its rules, as the update writes it.
std::string main_text(const ConfigInputs& inputs) {
  const auto config = manager::main_config(inputs, fixture::main_info);
  // Without nodes there are no proxies, and the rules are then not built, so an unusable API
  // server address does no harm.
  if (!config.proxies) return records::to_yaml(config);
  auto rules = manager::build_rules(inputs);
  EXPECT_TRUE(rules.has_value()) << rules.error();
  // After a failure the helper records it and goes on with empty rules: it returns a value, and
  // gtest's ASSERT macros work only in functions returning void.
  return records::main_core_document(config, rules.value_or(records::Rules{}));
}

struct GoldenCase {
  std::string file;
  std::string text;
  std::string python;  // what an independent YAML reader must find, as JSON
};

// Each document is checked twice: byte for byte against its golden file, and by its meaning
// through a separate YAML reader. The second check still says something when the golden files have
// just been rewritten.
TEST(ConfigBuilder, DocumentsMatchTheGoldenFilesAndReadBackElsewhere) {
  app::support::TempDir dir;
  const auto rule_file = dir.path() / "out.yaml";
  std::ofstream(rule_file) << "rules:\n- GEOIP,LAN,DIRECT\n- MATCH,PROXY\n";

  ConfigInputs full;
  // The capitals are deliberate input: the expected rule names api.service.example in lower case
  // and stands before the two rules of the file.
  full.api_server = "https://API.Service.example/v1";
  full.enhanced_mode = "fake-ip";
  full.enable_tun = true;
  full.servers = fixture::three_nodes();
  full.rule_path = rule_file.string();
  ConfigInputs bare;
  bare.api_server = "not even a URL";  // never looked at without nodes
  bare.route = true;

  // The JSON follows the order of the Python expression below: keys in document order,
  // nameservers, rules, B's Host header, B's alterId and the first group's interval. A part the
  // document lacks is null, so the main document without nodes ends in four nulls.
  const std::vector<GoldenCase> cases{
      {"main_three_nodes.yaml", main_text(full),
       R"([["mixed-port","mode","external-controller","secret","external-ui","dns","tun","proxies","proxy-groups","rules"],)"
       R"(["114.114.114.114","223.5.5.5","119.29.29.29","8.8.8.8"],)"
       R"(["DOMAIN,api.service.example,DIRECT","GEOIP,LAN,DIRECT","MATCH,PROXY"],"cdn.example.net",0,300])"},
      {"main_no_nodes.yaml", main_text(bare),
       R"([["mixed-port","mode","external-controller","secret","external-ui","dns"],)"
       R"(["8.8.8.8","8.8.8.4","1.1.1.1"],null,null,null,null])"},
      {"extra_three_nodes.yaml",
       records::extra_core_document(manager_extra::extra_config(fixture::three_nodes(), true, fixture::extra_info)),
       R"([["mixed-port","mode","external-controller","secret","dns","proxies","rules"],)"
       R"(["8.8.8.8","8.8.8.4","1.1.1.1"],["MATCH,DIRECT"],"cdn.example.net",0,null])"},
      {"extra_first.yaml",
       records::extra_core_document(manager_extra::extra_config(std::nullopt, false, fixture::extra_info)),
       R"([["mixed-port","mode","external-controller","secret","dns","rules"],)"
       R"(["114.114.114.114","223.5.5.5","119.29.29.29","8.8.8.8"],["MATCH,DIRECT"],null,null,null])"},
  };

  std::vector<std::string> texts;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // With the variable set the golden file is replaced by the current text first, so the
    // comparison that follows matches by construction.
    if (std::getenv("MORVANE_WRITE_GOLDEN") != nullptr) {
      std::ofstream(fixture::golden_path(c.file), std::ios::binary) << c.text;
    }
    EXPECT_EQ(c.text, fixture::read_golden(c.file));
    texts.push_back(c.text);
  }
  // The texts are read together, after the loop, and the answers come back in the same order.
  // Index 1 of the proxies is node B.
  const auto read = support::read_by_python(
      texts,
      "[list(doc.keys()), doc['dns']['nameserver'], doc.get('rules'),"
      " doc['proxies'][1]['ws-opts']['headers']['Host'] if 'proxies' in doc else None,"
      " doc['proxies'][1]['alterId'] if 'proxies' in doc else None,"
      " doc['proxy-groups'][0]['interval'] if 'proxy-groups' in doc else None]");
  // The loop indexes read by case, so a short answer has to stop the test here.
  ASSERT_EQ(read.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].file);
    EXPECT_EQ(read[i], records::from_json<JsonValue>(cases[i].python).value());
  }
}

TEST(ConfigBuilder, ExtraDocumentEndsWithTheDirectRuleAndNoLineFeed) {
  const auto text =
      records::extra_core_document(manager_extra::extra_config(fixture::three_nodes(), false, fixture::extra_info));
  // Without this guard a shorter text would make size() - 22 wrap round, and substr would throw.
  ASSERT_GE(text.size(), 22U);
  // One character more than the rule block itself: the leading line feed proves that the key
  // starts a line of its own.
  EXPECT_EQ(text.substr(text.size() - 22), "\nrules:\n- MATCH,DIRECT");
  EXPECT_EQ(text.find("tun:"), std::string::npos);
  EXPECT_EQ(text.find("proxy-groups:"), std::string::npos);
  EXPECT_EQ(text.find("external-ui:"), std::string::npos);
}

TEST(ConfigBuilder, FakeIpFilterAddsEachNodeHostNameOnceAfterTheBuiltInPatterns) {
  // Of these seven hosts, the two plain addresses are left out, the repeated name counts once and
  // WORKGROUP is already the last built-in pattern. Three remain, so the list grows from 13 to 16.
  records::Servers servers;
  for (const auto* host : {"192.0.2.1", "2001:db8::1", "node.example.org", "node.example.org", "WORKGROUP",
                           "010.1.1.1", "[2001:db8::2]"}) {
    records::Node node;
    node.server = host;
    servers.nodes.push_back(node);
  }
  const auto dns = manager::fake_ip_dns(servers, false, std::nullopt);
  ASSERT_TRUE(dns.fake_ip_filter.has_value());
  const auto& filter = *dns.fake_ip_filter;
  ASSERT_EQ(filter.size(), 16U);
  EXPECT_EQ(filter[0], "+.stun.*.*");
  EXPECT_EQ(filter[12], "WORKGROUP");
  // Not strict address forms: kept as names, as the core would look them up.
  EXPECT_EQ(std::vector<std::string>(filter.begin() + 13, filter.end()),
            (std::vector<std::string>{"node.example.org", "010.1.1.1", "[2001:db8::2]"}));
  // No mode was given, and none is filled in by default.
  EXPECT_FALSE(dns.enhanced_mode.has_value());
  EXPECT_EQ(dns.fake_ip_range, "198.18.0.1/16");
  EXPECT_EQ(dns.use_hosts, true);

  const auto none = manager::fake_ip_dns(std::nullopt, true, "fake-ip");
  EXPECT_EQ(none.fake_ip_filter->size(), 13U);
  EXPECT_EQ(none.enhanced_mode, "fake-ip");
}

TEST(ConfigBuilder, NameserversFollowTheRouteFlagInBothDocuments) {
  struct Case {
    std::int32_t route;
    std::string first;
    std::size_t count;
  };
  // A route other than 0 counts as true, negative numbers included, so -7 gives the same three
  // servers as 1.
  for (const auto& c : std::vector<Case>{{0, "114.114.114.114", 4}, {1, "8.8.8.8", 3}, {-7, "8.8.8.8", 3}}) {
    SCOPED_TRACE(c.route);
    records::UpdateConfigParams params;
    params.route = c.route;
    const auto inputs = manager::inputs_from(params);
    const auto main = manager::main_config(inputs, fixture::main_info);
    const auto extra = manager_extra::extra_config(std::nullopt, inputs.route, fixture::extra_info);
    EXPECT_EQ(main.dns->nameserver.front(), c.first);
    EXPECT_EQ(main.dns->nameserver.size(), c.count);
    EXPECT_EQ(extra.dns->nameserver, main.dns->nameserver);
    // The extra document shares the nameservers but not the rest of the main one's DNS section:
    // hosts are switched off and there is no fake-ip filter.
    EXPECT_EQ(extra.dns->use_hosts, false);
    EXPECT_FALSE(extra.dns->fake_ip_filter.has_value());
  }
}

TEST(ConfigBuilder, GroupsOfferTheAutomaticChoiceAndEveryNode) {
  const auto groups = manager::build_proxy_groups(fixture::three_nodes());
  ASSERT_TRUE(groups.has_value());
  ASSERT_EQ(groups->size(), 2U);
  // B is marked as not available and is listed all the same: the groups take the nodes in their
  // given order without looking at that flag.
  EXPECT_EQ((*groups)[0], (records::ProxyGroup{"PROXY-url-test", "url-test", {"A", "B", "C"},
                                               "http://check.test/204", 300}));
  // The selectable group refers to the first one by name, so the two names have to change
  // together.
  EXPECT_EQ((*groups)[1], (records::ProxyGroup{"PROXY", "select", {"PROXY-url-test", "A", "B", "C"}, {}, {}}));
  // An empty node list gives no value instead of an empty list, which is how the keys stay out of
  // a document without nodes.
  EXPECT_FALSE(manager::build_proxy_groups(records::Servers{"http://x", {}}).has_value());
  EXPECT_FALSE(manager::nodes_to_proxies(records::Servers{"http://x", {}}).has_value());
}

TEST(ConfigBuilder, ProxiesCarryEveryProxyKeyOfTheirNode) {
  const auto servers = fixture::three_nodes();
  const auto proxies = manager::nodes_to_proxies(servers);
  ASSERT_TRUE(proxies.has_value());
  // The same as writing the nodes out and reading them back as proxies.
  EXPECT_EQ(*proxies, records::nodes_to_proxies(servers.nodes).value());
  const auto yaml = records::to_yaml(*proxies);
  // These three belong to the page's node and not to a proxy. The line feed and the indent keep
  // the search for id from matching the end of uuid.
  for (const auto* key : {"\n  id:", "\n  available:", "\n  nation:"}) EXPECT_EQ(yaml.find(key), std::string::npos) << key;
}

TEST(ConfigBuilder, TunOnlyInTheMainDocumentAndOnlyWhenAsked) {
  ConfigInputs inputs;
  inputs.servers = fixture::three_nodes();
  // Nodes alone do not bring the section in; it takes the flag set below.
  EXPECT_FALSE(manager::main_config(inputs, fixture::main_info).tun.has_value());
  inputs.enable_tun = true;
  EXPECT_EQ(manager::main_config(inputs, fixture::main_info).tun,
            (records::Tun{true, "gvisor", std::vector<std::string>{"any:53"}, true, true}));
}

}  // namespace
}  // namespace app::clash::config
