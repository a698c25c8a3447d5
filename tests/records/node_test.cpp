/*
 * Checks the node and server records against exact JSON and their conversion into proxies. A Node
 * extends Proxy with keys of its own and, unlike the proxy section of the YAML text, writes each
 * absent optional as null. The tables read a text and compare the rewritten record or the error;
 * the later tests look at the C++ values themselves, namely the capacity of the node list and the
 * equality of the proxy parts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/outcome.h"
#include "records/json.h"
#include "records/node.h"

namespace app::records {
namespace {

using fixture::Case;
using fixture::outcome;

// The 27 optional keys after port, in writing order. Together with the seven from id to port they
// make the 34 elements of the array form, so a new field changes this text and the counts below.
constexpr std::string_view kAllNull =
    R"("cipher":null,"username":null,"password":null,"psk":null,"uuid":null,"alterId":null,"udp":null,)"
    R"("interface-name":null,"routing-mark":null,"tls":null,"version":null,"skip-cert-verify":null,)"
    R"("servername":null,"network":null,"sni":null,"alpn":null,"obfs":null,"protocol":null,"obfs-param":null,)"
    R"("protocol-param":null,"plugin":null,"plugin-opts":null,"h2-opts":null,"http-opts":null,"ws-opts":null,)"
    R"("grpc-opts":null,"obfs-opts":null)";

TEST(NodeRecord, ReadsEveryFormAndWritesEveryKey) {
  const std::string all_null(kAllNull);
  // The second row swaps the 11 characters of "alpn":null for an empty list, which must stay
  // distinct from null. Unknown keys such as labels are dropped.
  const std::vector<Case> cases{
      {R"({"id":-3,"available":false,"name":"n","type":"vmess","server":"s","port":1})",
       R"({"id":-3,"available":false,"name":"n","nation":null,"type":"vmess","server":"s","port":1,)" + all_null + "}"},
      {R"({"id":1,"available":true,"name":"n","nation":null,"type":"t","server":"s","port":2,"alpn":[],"labels":[{"x":1}]})",
       R"({"id":1,"available":true,"name":"n","nation":null,"type":"t","server":"s","port":2,)" +
           std::string(kAllNull).replace(all_null.find(R"("alpn":null)"), 11, R"("alpn":[])") + "}"},
      {R"({"available":true,"name":"n"})", "missing field `id` at line 1 column 29"},
      {R"({"id":1,"type":"t"})", "missing field `available` at line 1 column 19"},
      {R"({"ID":1,"available":true,"name":"n","type":"t","server":"s","port":2})",
       "missing field `id` at line 1 column 69"},
      {R"({"id":1.5})", "invalid type: floating point `1.5`, expected i64 at line 1 column 9"},
      {R"({"id":1e3})", "invalid type: floating point `1000.0`, expected i64 at line 1 column 9"},
      {R"({"id":1,"available":true,"name":"n","type":"t","server":"s","port":65536})",
       "invalid value: integer `65536`, expected u16 at line 1 column 72"},
      {R"({"id":1,"available":true,"name":"n","type":"t","server":"s","port":"1"})",
       R"(invalid type: string "1", expected u16 at line 1 column 70)"},
      {"5", "invalid type: integer `5`, expected struct Node at line 1 column 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(outcome<Node>(c.text), c.expected);
  }
  // Array forms of 33, 34 and 35 values.
  std::string array = "[1,true,\"n\",null,\"t\",\"s\",2";
  // Seven values are already there, so 26 nulls make 33, and the variants below add none, one or
  // two more.
  for (int i = 0; i < 26; ++i) array += ",null";
  const std::string short_by_one = array + "]";
  const std::string exact = array + ",null]";
  const std::string long_by_one = array + ",null,null]";
  EXPECT_EQ(outcome<Node>(short_by_one), "invalid length 33, expected struct Node with 34 elements at line 1 column " +
                                              std::to_string(short_by_one.size()));
  // Nulls in the array must mean the same as keys left out of the object.
  EXPECT_EQ(outcome<Node>(exact), outcome<Node>(R"({"id":1,"available":true,"name":"n","type":"t","server":"s","port":2})"));
  // The text ends in null] and the error points at the n of the extra null, four characters before
  // the bracket.
  EXPECT_EQ(outcome<Node>(long_by_one), "trailing characters at line 1 column " + std::to_string(long_by_one.size() - 4));
}

TEST(ServersRecord, KeysAndNodes) {
  // Both fields are required, and nodes may be empty but not null. An error inside a node keeps
  // its position in the whole text: column 14 is the closing brace of the inner object.
  const std::vector<Case> cases{
      {R"({"labels":[]})", "missing field `test_url` at line 1 column 13"},
      {R"({"test_url":"http://t","nodes":[],"filters":{"a":1}})", R"({"test_url":"http://t","nodes":[]})"},
      {R"({"test_url":"u","nodes":null})", "invalid type: null, expected a sequence at line 1 column 28"},
      {R"(["u",[{"id":1}]])", "missing field `available` at line 1 column 14"},
      {"[\"u\"]", "invalid length 1, expected struct Servers with 2 elements at line 1 column 5"},
      {"true", "invalid type: boolean `true`, expected struct Servers at line 1 column 4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(outcome<Servers>(c.text), c.expected);
  }
}

// The node list makes room for as many nodes as the text after the first one
// could hold: a short list before a long text must not keep that room.
TEST(ServersRecord, AShortListBeforeALongTextKeepsNoRoomForIt) {
  // The nodes come first on purpose, so that over a million characters still follow the first
  // node. Room kept for that much text would be thousands of nodes.
  const std::string text = R"({"nodes":[{"id":1,"available":true,"name":"n","type":"t","server":"s","port":2}],)"
                           R"("test_url":")" + std::string(1 << 20, 'u') + R"("})";
  const auto servers = from_json<Servers>(text);
  ASSERT_TRUE(servers) << servers.error();
  ASSERT_EQ(servers->nodes.size(), 1u);
  EXPECT_LE(servers->nodes.capacity(), 17u);
}

// The configuration turns nodes into proxies through their JSON text: every
// shared value carries over, the service's own keys fall away.
TEST(NodeRecord, NodesBecomeProxiesWithExactlyTheSharedValues) {
  // The option groups appear as objects and as arrays, some with nulls or empty lists, so the
  // conversion is tested on more than plain strings.
  const auto nodes = from_json<std::vector<Node>>(
      R"([{"id":-1,"available":false,"name":"a","nation":"DE","type":"trojan","server":"h","port":443,
          "password":"0123","alterId":-7,"udp":false,"alpn":[],"sni":"x",
          "plugin-opts":{"mode":"websocket","headers":{"Host":"h"}},"ws-opts":["/p",null,"2048",null],
          "grpc-opts":{"grpc-service-name":"g"},"obfs-opts":["tls","o"],"h2-opts":{"host":[],"path":"/"},
          "http-opts":{}},
         {"id":2,"available":true,"name":"b","type":"ss","server":"h2","port":1,"nation":null}])");
  ASSERT_TRUE(nodes) << nodes.error();
  const auto proxies = nodes_to_proxies(*nodes);
  ASSERT_TRUE(proxies) << proxies.error();
  ASSERT_EQ(proxies->size(), 2u);
  for (std::size_t i = 0; i < nodes->size(); ++i) {
    SCOPED_TRACE(i);
    // The cast leaves only the proxy part of the node, so id, available and nation take no part in
    // the comparison.
    EXPECT_EQ((*proxies)[i], static_cast<const Proxy&>((*nodes)[i]));
  }
  // An empty list must not turn into an absent one on the way through JSON.
  EXPECT_EQ((*proxies)[0].alpn, std::vector<std::string>{});
  // The length of the expected beginning is the offset at which nation must start, so this checks
  // that the key directly follows name.
  EXPECT_EQ(to_json((*nodes)[1]).find(R"("nation":null)"), std::string(R"({"id":2,"available":true,"name":"b",)").size());
  EXPECT_EQ(to_json(std::vector<Node>{}), "[]");
}

}  // namespace
}  // namespace app::records
