/*
 * Checks how a configuration becomes YAML and how rule files are read back. Small builders make a
 * configuration, which the tests write with to_yaml, config_text or the two document functions and
 * compare with exact text, so key order and quoting are part of the contract. Reading goes the
 * other way: a text becomes either a value, compared through its JSON form, or an error string
 * with a position. One test hands the assembled documents to a separate Python reader, so the
 * writer is not judged by the project's own YAML code alone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/outcome.h"
#include "support/yaml_oracle.h"
#include "records/clash_config.h"
#include "records/json.h"
#include "records/yaml.h"

namespace app::records {
namespace {

// Sets just the three values that to_yaml turns into three lines. Tests add one part at a time to
// this base, so a default that started to be written would show up in the exact texts below.
ClashConfig minimal() {
  ClashConfig config;
  config.mode = "rule";
  config.external_controller = "127.0.0.1:9090";
  config.secret = "s3cret";
  return config;
}

// Type, server and port stay fixed. Name and password vary because they carry the texts that need
// care when quoted.
Proxy proxy(std::string name, std::string password) {
  Proxy p;
  p.name = std::move(name);
  p.type = "ss";
  p.server = "1.2.3.4";
  p.port = 443;
  p.password = std::move(password);
  return p;
}

TEST(ClashConfigDocument, WritesOnlyWhatHasAValueInOrder) {
  EXPECT_EQ(to_yaml(minimal()), "mode: rule\nexternal-controller: 127.0.0.1:9090\nsecret: s3cret\n");

  ClashConfig config = minimal();
  config.mixed_port = 7890;
  // Most members given {} vanish from the text, but nameserver is still written, as an empty list.
  // The pattern '*.lan' must be quoted because a leading asterisk marks a YAML alias.
  config.dns = Dns{.enable = true, .use_hosts = {}, .default_nameserver = {}, .nameserver = {}, .fallback = {},
                   .enhanced_mode = "fake-ip", .fake_ip_range = {}, .fake_ip_filter = std::vector<std::string>{"*.lan"}};
  config.tun = Tun{.enable = true, .stack = "gvisor", .dns_hijack = {}, .auto_route = true, .auto_detect_interface = false};
  // YAML 1.1 reads a bare on as a boolean, so this password has to come out in quotes to stay a
  // string.
  config.proxies = std::vector<Proxy>{proxy("n1", "on")};
  config.proxy_groups = std::vector<ProxyGroup>{{.name = "PROXY", .type = "select", .proxies = {"n1"}, .url = {}, .interval = {}},
                                                {.name = "PROXY-url-test", .type = "url-test", .proxies = {"n1"},
                                                 .url = "http://t", .interval = 300}};
  EXPECT_EQ(to_yaml(config),
            "mixed-port: 7890\n"
            "mode: rule\n"
            "external-controller: 127.0.0.1:9090\n"
            "secret: s3cret\n"
            "dns:\n"
            "  enable: true\n"
            "  nameserver: []\n"
            "  enhanced-mode: fake-ip\n"
            "  fake-ip-filter:\n"
            "  - '*.lan'\n"
            "tun:\n"
            "  enable: true\n"
            "  stack: gvisor\n"
            "  auto-route: true\n"
            "  auto-detect-interface: false\n"
            "proxies:\n"
            "- name: n1\n"
            "  type: ss\n"
            "  server: \"1.2.3.4\"\n"
            "  port: 443\n"
            "  password: \"on\"\n"
            "proxy-groups:\n"
            "- name: PROXY\n"
            "  type: select\n"
            "  proxies:\n"
            "  - n1\n"
            "- name: PROXY-url-test\n"
            "  type: url-test\n"
            "  proxies:\n"
            "  - n1\n"
            "  url: http://t\n"
            "  interval: 300\n");
}

// The update writes the nodes straight into the text: it must be the text of
// the configuration that holds their proxy parts.
TEST(ClashConfigDocument, NodesWrittenInPlaceOfProxiesGiveTheSameText) {
  // The names and the password are picked to need quoting: "a: b" looks like a mapping, yes is a
  // YAML 1.1 boolean, and the last password is a single line break. Both ways of writing must
  // treat them alike.
  const auto nodes = from_json<std::vector<Node>>(
      R"([{"id":1,"available":true,"name":"a: b","nation":"DE","type":"vmess","server":"h","port":443,"uuid":"u",
          "alpn":["h2"],"ws-opts":{"path":"/p","headers":{"Host":"x"}},"plugin":"obfs"},
         {"id":2,"available":false,"name":"yes","type":"ss","server":"h2","port":1,"password":"\n"}])");
  ASSERT_TRUE(nodes) << nodes.error();
  ClashConfig with_groups = minimal();
  // With tun and proxy-groups set, the nodes must land between two other sections. With minimal()
  // they end the text instead.
  with_groups.tun = Tun{true, "gvisor", std::nullopt, true, false};
  with_groups.proxy_groups = std::vector<ProxyGroup>{{"PROXY", "select", {"a: b", "yes"}, std::nullopt, std::nullopt}};
  for (const auto& config : {minimal(), with_groups}) {
    for (const auto& list : {std::vector<Node>{}, *nodes}) {
      SCOPED_TRACE(list.size());
      ClashConfig expected = config;
      // An empty node list leaves proxies unset, so config_text must then write no proxies key at
      // all.
      if (!list.empty()) expected.proxies = nodes_to_proxies(list).value();
      EXPECT_EQ(config_text(config, list), to_yaml(expected));
    }
  }
}

TEST(ClashConfigDocument, TunAsJson) {
  Tun tun{.enable = true, .stack = "gvisor", .dns_hijack = {}, .auto_route = true, .auto_detect_interface = true};
  EXPECT_EQ(to_json(tun), R"({"enable":true,"stack":"gvisor","auto-route":true,"auto-detect-interface":true})");
  // emplace() makes the list present but empty, which is written as []. Before this call it was
  // absent and its key was left out.
  tun.dns_hijack.emplace();
  EXPECT_EQ(to_json(tun), R"({"enable":true,"stack":"gvisor","dns-hijack":[],"auto-route":true,"auto-detect-interface":true})");
  EXPECT_EQ(to_yaml(tun), "enable: true\nstack: gvisor\ndns-hijack: []\nauto-route: true\nauto-detect-interface: true\n");

  // Gives the record written again as JSON, or the error text, so one comparison covers both
  // results.
  const auto read = [](std::string_view text) {
    auto tun_read = from_json<Tun>(text);
    return tun_read ? to_json(*tun_read) : tun_read.error();
  };
  // Column 46 is the closing brace: a missing field is known only once the object ends.
  EXPECT_EQ(read(R"({"enable":true,"stack":"s","auto-route":false})"),
            "missing field `auto-detect-interface` at line 1 column 46");
  EXPECT_EQ(read(R"({"enable":true,"stack":"s","device":"utun","auto-route":false,"auto-detect-interface":true})"),
            R"({"enable":true,"stack":"s","auto-route":false,"auto-detect-interface":true})");
  // The array form fills the fields by position, so null has to hold the place of the absent
  // dns-hijack. The two-value array further down is refused at its closing bracket, column 15.
  EXPECT_EQ(read(R"([true,"gvisor",null,true,true])"),
            R"({"enable":true,"stack":"gvisor","auto-route":true,"auto-detect-interface":true})");
  EXPECT_EQ(read(R"([true,"gvisor"])"), "invalid length 2, expected struct Tun with 5 elements at line 1 column 15");
}

// Both assembled files read by an independent YAML 1.1 reader as one mapping whose last key is `rules`.
TEST(ClashConfigDocument, AssembledFilesAreOneMappingWithRulesLast) {
  ClashConfig main = minimal();
  main.mixed_port = 7890;
  // Unquoted, 0123 would be read by YAML 1.1 as the octal number 83, and a line break could be
  // folded into a space. The password check at the end catches both.
  main.proxies = std::vector<Proxy>{proxy("n1", "0123"), proxy("n2", "multi\nline")};
  main.proxy_groups = std::vector<ProxyGroup>{{.name = "PROXY", .type = "select", .proxies = {"n1", "n2"}, .url = {}, .interval = {}}};
  const std::string main_text = main_core_document(main, Rules{{"DOMAIN,api.example,DIRECT", "MATCH,PROXY"}});
  const std::string main_no_rules = main_core_document(minimal(), Rules{});
  // No rules are passed here: extra_core_document adds its single MATCH,DIRECT rule itself, and
  // the text ends without a line break.
  const std::string extra_text = extra_core_document(minimal());
  EXPECT_TRUE(extra_text.ends_with("secret: s3cret\nrules:\n- MATCH,DIRECT"));

  // The expression is evaluated once per text, with doc as the parsed mapping, and gives the keys
  // in file order followed by the rules. The size is checked before the results are indexed.
  const auto keys = support::read_by_python({main_text, main_no_rules, extra_text}, "[list(doc.keys()), doc[\"rules\"]]");
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(to_json(keys[0]),
            R"([["mixed-port","mode","external-controller","secret","proxies","proxy-groups","rules"],)"
            R"(["DOMAIN,api.example,DIRECT","MATCH,PROXY"]])");
  // An empty rule list must reach the reader as a list, not as null.
  EXPECT_EQ(to_json(keys[1]), R"([["mode","external-controller","secret","rules"],[]])");
  EXPECT_EQ(to_json(keys[2]), R"([["mode","external-controller","secret","rules"],["MATCH,DIRECT"]])");
  const auto passwords = support::read_by_python({main_text}, "[p[\"password\"] for p in doc[\"proxies\"]]");
  ASSERT_EQ(passwords.size(), 1u);
  EXPECT_EQ(to_json(passwords[0]), R"(["0123","multi\nline"])");
}

TEST(RuleFile, ReadingTable) {
  // A key with nothing after it counts as an empty list, while a written ~ or null is refused.
  // Plain scalars such as 123 and true are taken as strings, but a nested list is not, and its
  // error names the element as rules[0]. Other keys are ignored; a second rules key or a second
  // document is an error.
  const std::vector<fixture::Case> cases{
      {"", "missing field `rules` at line 1 column 1"},
      {"# just a comment\n", "missing field `rules` at line 2 column 1"},
      {"---\n", "missing field `rules` at line 2 column 1"},
      {"rules:\n", "[]"},
      {"rules: []\n", "[]"},
      {"rules: ~\n", "rules: invalid type: null, expected a sequence at line 1 column 8"},
      {"rules: null\n", "rules: invalid type: null, expected a sequence at line 1 column 8"},
      {"- MATCH,DIRECT\n", "invalid type: sequence, expected struct Rules at line 1 column 1"},
      // A file's content never reaches the failure text.
      {"MATCH\n", "invalid type: string, expected struct Rules at line 1 column 1"},
      {"root:x:0:0:root:/root:/bin/bash\ndaemon:x:1:1::/:/bin/sh\n", "invalid type: string, expected struct Rules at line 1 column 1"},
      {"rules: 12345\n", "rules: invalid type: integer, expected a sequence at line 1 column 8"},
      {"rules: 'k3y'\n", "rules: invalid type: string, expected a sequence at line 1 column 8"},
      {"rules:\n- A\nrules:\n- B\n", "duplicate field `rules` at line 3 column 1"},
      {"rules:\n- A\n---\nrules:\n- B\n", "deserializing from YAML containing more than one document is not supported"},
      {"name: x\nrules:\n- DOMAIN-SUFFIX,a.b,PROXY\n- 'MATCH,DIRECT'\nafter: {a: [1]}\n",
       R"(["DOMAIN-SUFFIX,a.b,PROXY","MATCH,DIRECT"])"},
      {"\"rules\":\n- 123\n- true\n", R"(["123","true"])"},
      {"rules:\n- [a]\n", "rules[0]: invalid type: sequence, expected a string at line 2 column 3"},
      {"rules: [a\n", "did not find expected ',' or ']' at line 2 column 1, while parsing a flow sequence at line 1 column 8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto rules = read_rules(c.text);
    EXPECT_EQ(rules ? to_json(rules->rules) : rules.error(), c.expected);
  }
  const Rules written{{"MATCH,DIRECT", "GEOIP,CN,DIRECT"}};
  // Writing and reading back must keep the rules and their order.
  EXPECT_EQ(read_rules(to_yaml(written)), written);
}

}  // namespace
}  // namespace app::records
