/*
 * Checks the server list records by reading JSON and writing it back, so one expected string
 * covers both directions, or holds the failure message. Unlike the proxy options, these records
 * write their absent optional values as null instead of dropping them. The last test also builds
 * records in code and joins one into a larger message through JsonValue.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/outcome.h"
#include "records/json.h"
#include "records/server_list.h"

namespace app::records {
namespace {

using fixture::Case;
using fixture::outcome;

TEST(ServerList, LabelsFiltersAndTheirForms) {
  // Absent icon and iconUrl come back as null, but filters must be given even if empty: without it
  // the read fails at column 41, the brace that closes the label. Filter ids are signed 64-bit
  // integers, so -5 reads, 9223372036854775808 is one too high, and 1.0 is refused as a floating
  // point number.
  const std::vector<Case> cases{
      {R"({"labels":[]})", R"({"labels":[]})"},
      {"{}", "missing field `labels` at line 1 column 2"},
      {"[]", "invalid length 0, expected struct Servers with 1 element at line 1 column 2"},
      {"[[]]", R"({"labels":[]})"},
      {R"({"labels":[{"code":"DE","name":"Germany","filters":[]}]})",
       R"({"labels":[{"code":"DE","name":"Germany","icon":null,"iconUrl":null,"filters":[]}]})"},
      {R"({"labels":[{"code":"DE","name":"Germany"}]})", "missing field `filters` at line 1 column 41"},
      {R"({"labels":[{"code":"x","name":"y","filters":[{"id":-5,"name":"f","nodes":[]}]}]})",
       R"({"labels":[{"code":"x","name":"y","icon":null,"iconUrl":null,"filters":[{"id":-5,"name":"f","nodes":[]}]}]})"},
      {R"({"labels":[{"code":"x","name":"y","filters":[{"id":1.0,"name":"f","nodes":[]}]}]})",
       "invalid type: floating point `1.0`, expected i64 at line 1 column 54"},
      {R"({"labels":[{"code":"x","name":"y","filters":[{"id":9223372036854775808,"name":"f","nodes":[]}]}]})",
       "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 70"},
      {"5", "invalid type: integer `5`, expected struct Servers at line 1 column 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(outcome<ServerLabels>(c.text), c.expected);
  }
  // The nested label is checked as soon as its own brace closes at column 32, so the message
  // concerns filters and the node after it plays no part.
  EXPECT_EQ(outcome<ActiveServer>(R"({"label":{"code":"x","name":"y"},"node":["DE","A","a",2,null]})"),
            "missing field `filters` at line 1 column 32");
  EXPECT_EQ(outcome<ActiveServer>("[]"), "invalid length 0, expected struct ActiveServer with 2 elements at line 1 column 2");
}

TEST(ServerList, NodeStatusAndDelays) {
  // A status passes two checks. It must first fit an unsigned byte, so 256 and -1 fail as
  // integers, and then be 0, 1 or 2, so 3 and 7 get the list of allowed values. For that second
  // failure the column depends on what follows: the digit 3 stands at column 40 in both rows, but
  // the message says 41 when the object closes right after it and 40 when another key follows. An
  // empty delay list stays [] and is not turned into null.
  const std::vector<Case> cases{
      {R"({"displayName":"A","name":"a","status":2})",
       R"({"nationName":null,"displayName":"A","name":"a","status":2,"delay":null})"},
      {R"({"displayName":"a","name":"b","status":3})", "invalid value: 3, expected one of: 0, 1, 2 at line 1 column 41"},
      {R"({"displayName":"a","name":"b","status":3,"icon":"i"})",
       "invalid value: 3, expected one of: 0, 1, 2 at line 1 column 40"},
      {R"(["DE","A","a",7,null])", "invalid value: 7, expected one of: 0, 1, 2 at line 1 column 16"},
      {R"({"displayName":"a","name":"b","status":256})", "invalid value: integer `256`, expected u8 at line 1 column 42"},
      {R"({"displayName":"a","name":"b","status":-1})", "invalid value: integer `-1`, expected u8 at line 1 column 41"},
      {R"({"displayName":"a","name":"b","status":1.0})", "invalid type: floating point `1.0`, expected u8 at line 1 column 42"},
      {R"({"displayName":"a","name":"b","status":"1"})", R"(invalid type: string "1", expected u8 at line 1 column 42)"},
      {R"({"name":"b","status":0})", "missing field `displayName` at line 1 column 23"},
      {R"({"displayName":"a","name":"b","status":0,"delay":[-1]})",
       "invalid value: integer `-1`, expected u64 at line 1 column 52"},
      {R"({"displayName":"a","name":"b","status":0,"delay":[]})",
       R"({"nationName":null,"displayName":"a","name":"b","status":0,"delay":[]})"},
      {R"({"displayName":"a","name":"b","status":1,"delay":null,"icon":"x"})",
       R"({"nationName":null,"displayName":"a","name":"b","status":1,"delay":null})"},
      {R"(["DE","A","a",2,null])", R"({"nationName":"DE","displayName":"A","name":"a","status":2,"delay":null})"},
      {R"(["DE","A","a",2])", "invalid length 4, expected struct Node with 5 elements at line 1 column 16"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(outcome<ServerNode>(c.text), c.expected);
  }
}

TEST(ServerList, TrayItemsAndTheSelectionMessage) {
  EXPECT_EQ(outcome<ProxyMenu>(R"({"label_code":"x"})"), "missing field `proxy_name` at line 1 column 18");
  const ProxyMenu item{.label_code = "x", .proxy_name = "a"};
  // Going through a JsonValue must give the same text that writing the record directly would, with
  // the snake_case keys intact.
  EXPECT_EQ(to_json(to_json_value(item)), R"({"label_code":"x","proxy_name":"a"})");
  // A full round trip has to give back an equal record.
  EXPECT_EQ(from_json<ProxyMenu>(to_json(item)), item);

  ServerNode node;
  node.display_name = "A";
  node.name = "a";
  node.status = NodeStatus::available;
  // Starts without a value and becomes an object through set. Members keep the order in which they
  // were set: node comes before labelCode, which sorting by name would reverse. The key is
  // labelCode here, not the label_code of the tray item.
  JsonValue message;
  message.set("node", to_json_value(node));
  message.set("labelCode", "x");
  EXPECT_EQ(to_json(message),
            R"({"node":{"nationName":null,"displayName":"A","name":"a","status":2,"delay":null},"labelCode":"x"})");
}

}  // namespace
}  // namespace app::records
