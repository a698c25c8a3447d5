// The API server's host, read as a browser reads a URL, and the rule that
// sends it direct.
#include "clash/config/url_host.h"

#include <gtest/gtest.h>

#include <fstream>

#include "clash/config/manager.h"
#include "records/json.h"
#include "support/command_output.h"
#include "support/temp_dir.h"

namespace app::clash::config {
namespace {

using records::JsonValue;

// Node's URL class as the reference reader: for each input its hostname, ""
// when there is none, or null when the input is no absolute URL.
std::vector<JsonValue> reference_hosts(const std::vector<std::string>& inputs) {
  app::support::TempDir dir;
  // The inputs travel in a file because quotes, backslashes and spaces would not survive the
  // shell's command line. The stream is a temporary that closes at the end of this statement, so
  // the file is complete before node reads it.
  std::ofstream(dir.path() / "inputs.json") << records::to_json(inputs);
  const std::string command =
      "node -e '"
      "const inputs = JSON.parse(require(\"fs\").readFileSync(process.argv[1], \"utf8\"));"
      "console.log(JSON.stringify(inputs.map(i => { try { return new URL(i).hostname; }"
      " catch { return null; } })));' " +
      (dir.path() / "inputs.json").string();
  const std::string output = support::command_output(command);
  // Output that is not the expected JSON, such as nothing at all when node is not installed,
  // becomes an empty list, which the caller's size check reports.
  return records::from_json<std::vector<JsonValue>>(output).value_or(std::vector<JsonValue>{});
}

TEST(ApiServerHost, AgreesWithABrowserUrlReader) {
  const std::vector<std::string> inputs{
      "http://10.0.0.1:8080/api",
      "https://API.Example.COM/v1/",
      "http://[2001:DB8:0:0:0:0:0:1]:8443/",
      "http://[::ffff:192.0.2.1]/",
      "example.com:8080",
      "127.0.0.1:8080",
      "",
      "api.example.com",
      "http://0x7f.1/",
      "http://192.168.1/",
      "https://user:pw@Host.example:443/x?y#z",
      "  https://trimmed.example/  ",
      "http:\\\\back.example\\path",
      "https:///slashes.example",
      "http://999.1.1.1/",
      "http://exa mple.com/",
      "http://host:99999/",
      "https://bücher.example/",
      "foo://Opaque.Example/x",
      "mailto:someone@example.com",
      "file:///etc/hosts",
      "http://",
  };
  const auto reference = reference_hosts(inputs);
  ASSERT_EQ(reference.size(), inputs.size()) << "node did not answer";
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE(inputs[i]);
    // Three outcomes are told apart: an error for no URL, a value without a host for a URL that
    // has none, and a host.
    const auto host = url_host::host_of(inputs[i]);
    if (reference[i].is_null()) {
      EXPECT_FALSE(host.has_value());
      continue;
    }
    ASSERT_TRUE(host.has_value()) << host.error();
    const auto& expected = *reference[i].as_string();
    if (expected.empty()) {
      EXPECT_FALSE(host->has_value());
      continue;
    }
    ASSERT_TRUE(host->has_value());
    const auto& found = **host;
    // The reference keeps the brackets around an IPv6 address and host_of leaves them off, so they
    // are put back before comparing.
    EXPECT_EQ(found.kind == url_host::HostKind::ipv6 ? "[" + found.text + "]" : found.text, expected);
  }
}

TEST(ApiServerHost, RuleGoesInFrontOfTheRuleFile) {
  struct Case {
    std::string api_server;
    std::optional<std::string> rule;  // none: no rule, only a warning
    std::optional<std::string> error;
  };
  // An address becomes a range of exactly one, /32 for IPv4 and /128 for IPv6, while a name is
  // matched whole. A URL without a host adds no rule, and text that is no URL fails the build.
  const std::vector<Case> cases{
      {"http://10.0.0.1:8080/api", "IP-CIDR,10.0.0.1/32,DIRECT,no-resolve", {}},
      {"https://API.Example.COM/v1/", "DOMAIN,api.example.com,DIRECT", {}},
      {"http://[2001:DB8::1]:8443/", "IP-CIDR6,2001:db8::1/128,DIRECT,no-resolve", {}},
      {"example.com:8080", {}, {}},
      {"127.0.0.1:8080", {}, "relative URL without a base"},
      {"", {}, "relative URL without a base"},
  };
  app::support::TempDir dir;
  const auto rule_file = dir.path() / "in.yaml";
  std::ofstream(rule_file) << "rules:\n- DOMAIN-SUFFIX,example.org,PROXY\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.api_server);
    manager::ConfigInputs inputs;
    inputs.api_server = c.api_server;
    inputs.rule_path = rule_file.string();
    const auto rules = manager::build_rules(inputs);
    if (c.error) {
      ASSERT_FALSE(rules.has_value());
      EXPECT_EQ(rules.error(), *c.error);
      continue;
    }
    ASSERT_TRUE(rules.has_value()) << rules.error();
    std::vector<std::string> expected;
    if (c.rule) expected.push_back(*c.rule);
    // The core acts on the first rule that matches, so the API server's rule works only in front
    // of those from the file.
    expected.push_back("DOMAIN-SUFFIX,example.org,PROXY");
    EXPECT_EQ(rules->rules, expected);
  }
}

TEST(ApiServerHost, RuleFileFailuresPassTheirTextOn) {
  app::support::TempDir dir;
  const auto no_rules = dir.path() / "bad.yaml";
  std::ofstream(no_rules) << "payload:\n- MATCH,DIRECT\n";
  manager::ConfigInputs inputs;
  inputs.api_server = "https://api.example.com";
  inputs.rule_path = (dir.path() / "missing.yaml").string();
  EXPECT_EQ(manager::build_rules(inputs).error(), "No such file or directory");
  inputs.rule_path = no_rules.string();
  // The expected text is taken from the reader itself, so the builder must hand it on without
  // adding to it.
  EXPECT_EQ(manager::build_rules(inputs).error(), records::read_rules("payload:\n- MATCH,DIRECT\n").error());
  // Having no rule path is not an error, unlike a path to a missing file: the list then holds the
  // API server's rule alone.
  inputs.rule_path.reset();
  EXPECT_EQ(manager::build_rules(inputs)->rules, std::vector<std::string>{"DOMAIN,api.example.com,DIRECT"});
}

}  // namespace
}  // namespace app::clash::config
