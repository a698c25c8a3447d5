/*
 * Checks proxy entries on their way from JSON to the YAML the core gets, and the option records
 * nested in them from JSON back to JSON. A row's expected text is either the written result or the
 * bare failure message, since as_yaml and outcome return both through the same string. The rows
 * fix the output order, the treatment of absent against empty values, and the exact columns of the
 * messages.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/outcome.h"
#include "records/json.h"
#include "records/proxy.h"
#include "records/yaml.h"

namespace app::records {
namespace {

using fixture::Case;
using fixture::outcome;

// The proxy's YAML as the core gets it, or the failure text.
std::string as_yaml(std::string_view json) {
  auto read = from_json<Proxy>(json);
  return read ? to_yaml(*read) : read.error();
}

// Holds the members without braces so that rows can append more keys. It is 46 characters long,
// which puts the end of an opening brace plus this text at column 47; in the row with alterId 1.5,
// the 14 characters that follow bring the failure to column 61.
constexpr std::string_view kRequired = R"("name":"a","type":"ss","server":"s","port":443)";

// Fills the trailing places of the array form. The comma comes first, so the result goes straight
// after a value, and each step adds exactly five characters, which the column sums below rely on.
std::string nulls(int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += ",null";
  return s;
}

TEST(ProxyRecord, ReadsFromJsonAndWritesTheCoreEntry) {
  const std::string base = std::string(kRequired);
  // The YAML follows the record's own order, not the JSON's: alterId comes first in one text but
  // is written after password and uuid. Absent values are dropped while an empty alpn stays as [].
  // Strings that YAML could take for another type, such as 0123, on or 2048, must be quoted. The
  // array row has 4 values and 27 nulls, the full 31 places.
  const std::vector<Case> cases{
      {"{" + base + "}", "name: a\ntype: ss\nserver: s\nport: 443\n"},
      {R"({"port":8,"server":"s","type":"vless-x","name":"nm","udp":false})", "name: nm\ntype: vless-x\nserver: s\nport: 8\nudp: false\n"},
      {"{" + base + R"(,"alterId":-1,"alpn":[],"password":"0123","uuid":"on"})",
       "name: a\ntype: ss\nserver: s\nport: 443\npassword: \"0123\"\nuuid: \"on\"\nalterId: -1\nalpn: []\n"},
      {"{" + base + R"(,"AlterId":1,"alterid":2,"id":7,"available":true,"nation":"DE"})",
       "name: a\ntype: ss\nserver: s\nport: 443\n"},
      {"{" + base + R"(,"ws-opts":{"path":"/p","headers":{"Host":"h"},"max-early-data":"2048"}})",
       "name: a\ntype: ss\nserver: s\nport: 443\nws-opts:\n  path: /p\n  headers:\n    Host: h\n  max-early-data: \"2048\"\n"},
      {R"(["a","ss","s",443)" + nulls(27) + "]",
       "name: a\ntype: ss\nserver: s\nport: 443\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(as_yaml(c.text), c.expected);
  }
}

TEST(ProxyRecord, FailureTexts) {
  const std::string base = std::string(kRequired);
  const std::string nulls_26 = nulls(26);
  // The array's first four values end at column 17. With 26 nulls the bracket stands at 17 + 130 +
  // 1 = 148 and the array is one place short. With 28 nulls the 31 places end at column 152, the
  // comma is 153, and the message names 154, the character after it. Port stops at 65535. Where
  // several required keys are absent, the message names the first in record order, as in the last
  // row, which lacks both name and port.
  const std::vector<Case> cases{
      {"{}", "missing field `name` at line 1 column 2"},
      {"[]", "invalid length 0, expected struct Proxy with 31 elements at line 1 column 2"},
      {R"(["a","ss","s",443)" + nulls_26 + "]",
       "invalid length 30, expected struct Proxy with 31 elements at line 1 column " +
           std::to_string(17 + 26 * 5 + 1)},
      {R"(["a","ss","s",443)" + nulls_26 + ",null,null]", "trailing characters at line 1 column " +
                                                                std::to_string(17 + 27 * 5 + 2)},
      {R"({"name":"a","type":"ss","server":"s","port":65536})",
       "invalid value: integer `65536`, expected u16 at line 1 column 49"},
      {R"({"name":"a","type":"ss","server":"s","port":-1})", "invalid value: integer `-1`, expected u16 at line 1 column 46"},
      {R"({"name":"a","type":"ss","server":"s","port":443.0})",
       "invalid type: floating point `443.0`, expected u16 at line 1 column 49"},
      {R"({"name":"a","type":"ss","server":"s","port":"443"})",
       R"(invalid type: string "443", expected u16 at line 1 column 49)"},
      {"{" + base + R"(,"alterId":1.5})", "invalid type: floating point `1.5`, expected i64 at line 1 column 61"},
      {"{" + base + R"(,"cipher":null,"cipher":"x"})", "duplicate field `cipher` at line 1 column 70"},
      {R"({"name":"a","type":"ss","port":1})", "missing field `server` at line 1 column 33"},
      {R"({"type":"ss","server":"s"})", "missing field `name` at line 1 column 26"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(as_yaml(c.text), c.expected);
  }
}

TEST(ProxyOptions, RequiredKeysArrayFormsAndHeaders) {
  // A repeated key inside the headers map is accepted and the last value wins, unlike a repeated
  // record field, which is refused. Output order is fixed here too: mux is written before headers
  // although it was read after them.
  const std::vector<Case> plugin{
      {R"({"mode":"websocket"})", R"({"mode":"websocket"})"},
      {R"({"host":"h"})", "missing field `mode` at line 1 column 12"},
      {R"(["m",null,null,null,null,null])", "invalid length 6, expected struct PluginOpts with 7 elements at line 1 column 30"},
      {R"(["m",null,null,null,null,null,null])", R"({"mode":"m"})"},
      {R"({"mode":"m","headers":{},"mux":false})", R"({"mode":"m","mux":false,"headers":{}})"},
      {R"({"mode":"m","headers":{"A":"1","A":"2"}})", R"({"mode":"m","headers":{"A":"2"}})"},
      {R"({"mode":"m","headers":[]})", "invalid type: sequence, expected a map at line 1 column 22"},
  };
  for (const auto& c : plugin) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(outcome<PluginOpts>(c.text), c.expected);
  }
  EXPECT_EQ(outcome<H2Opts>("{}"), "missing field `host` at line 1 column 2");
  EXPECT_EQ(outcome<OBFSOpts>("{}"), "missing field `mode` at line 1 column 2");
  // HttpOpts has no required key, so an empty object reads, whereas H2Opts and OBFSOpts each
  // insist on one.
  EXPECT_EQ(outcome<HttpOpts>("{}"), "{}");
  EXPECT_EQ(outcome<HttpOpts>(R"({"path":"/x"})"), R"(invalid type: string "/x", expected a sequence at line 1 column 12)");
  // A list or map of the wrong kind is reported at the character before its opening bracket, here
  // column 19 with the bracket at 20. A wrong scalar is reported at its own last character.
  EXPECT_EQ(outcome<HttpOpts>(R"({"headers":{"Host":["a"]}})"),
            "invalid type: sequence, expected a string at line 1 column 19");
  EXPECT_EQ(outcome<WSOpts>(R"({"path":"/","max-early-data":2048})"),
            "invalid type: integer `2048`, expected a string at line 1 column 33");
  EXPECT_EQ(outcome<GRPCOpts>("[]"), "invalid length 0, expected struct GRPCOpts with 1 element at line 1 column 2");
  EXPECT_EQ(outcome<GRPCOpts>(R"(["a","b"])"), "trailing characters at line 1 column 6");
  EXPECT_EQ(outcome<GRPCOpts>(R"(["svc"])"), R"({"grpc-service-name":"svc"})");

  PluginOpts plugin_mode;
  plugin_mode.mode = "m";
  EXPECT_EQ(to_yaml(plugin_mode), "mode: m\n");
  // With nothing set the writer must still give a valid mapping, hence {} and not an empty text.
  EXPECT_EQ(to_yaml(HttpOpts{}), "{}\n");
  HttpOpts empty_headers;
  // Setting the map without entries makes it present but empty, and that has to be written, unlike
  // an unset one.
  empty_headers.headers.emplace();
  EXPECT_EQ(to_yaml(empty_headers), "headers: {}\n");
}

}  // namespace
}  // namespace app::records
