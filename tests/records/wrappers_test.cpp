/*
 * Checks the messages exchanged with the page: calls and answers read from JSON, and the payloads
 * written for it. Read records are compared through debug_text, which shows an optional value as
 * Some or None together with its kind. The written payloads are also passed through node in a
 * temporary directory, so that the result of a real JSON.parse is compared as well as the text
 * itself.
 */
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "records/wrappers.h"

namespace app::records {
namespace {

// Gives success and failure the same string form, so a table needs just one expected column.
std::string read_call(std::string_view text) {
  auto call = from_json<CallWrapper>(text);
  return call ? debug_text(*call) : "error: " + call.error();
}

std::string read_answer(std::string_view text) {
  auto answer = from_json<DataWrapper>(text);
  return answer ? debug_text(*answer) : "error: " + answer.error();
}

TEST(CallWrapperReading, ObjectAndArrayFormsAndTheirFailures) {
  struct Case {
    std::string text;
    std::string read;
  };
  // The id is an unsigned 64-bit number, and 1.0 is refused like 1.5 even though it is whole. The
  // param may be any JSON value and is kept with its kind, so {} gives Some(Object({})). A null
  // param reads as None, the same as an absent one. The array form needs all three places: two
  // values fail at the closing bracket, and a fourth fails at column 13, the first character after
  // the comma.
  const std::vector<Case> cases{
      {R"({"callbackId":1,"name":"native::clash::core::start"})",
       R"(CallWrapper { callback_id: 1, name: "native::clash::core::start", param: None })"},
      {R"({"callbackId":1,"name":"native::clash::core::start","param":null})",
       R"(CallWrapper { callback_id: 1, name: "native::clash::core::start", param: None })"},
      {R"([1,"native::clash::core::start",null])",
       R"(CallWrapper { callback_id: 1, name: "native::clash::core::start", param: None })"},
      {R"({"param":[1,{"a":"b"}],"name":"n","callbackId":18446744073709551615,"other":{"x":[[]]}})",
       R"(CallWrapper { callback_id: 18446744073709551615, name: "n", param: Some(Array([1,{"a":"b"}])) })"},
      {R"({"callbackId":2,"name":"n","param":"t\"x"})",
       R"(CallWrapper { callback_id: 2, name: "n", param: Some(String("t\"x")) })"},
      {R"({"callbackId":2,"name":"n","param":-2.5})", R"(CallWrapper { callback_id: 2, name: "n", param: Some(Number(-2.5)) })"},
      {R"({"callbackId":2,"name":"n","param":true})", R"(CallWrapper { callback_id: 2, name: "n", param: Some(Bool(true)) })"},
      {R"({"callbackId":2,"name":"n","param":{}})", R"(CallWrapper { callback_id: 2, name: "n", param: Some(Object({})) })"},
      {R"([1,"native::clash::core::start"])",
       "error: invalid length 2, expected struct CallWrapper with 3 elements at line 1 column 32"},
      {R"([1,"n",null,4])", "error: trailing characters at line 1 column 13"},
      {R"({"name":"x"})", "error: missing field `callbackId` at line 1 column 12"},
      {R"({"callbackId":1})", "error: missing field `name` at line 1 column 16"},
      {R"({"callbackId":-1,"name":"x"})", "error: invalid value: integer `-1`, expected u64 at line 1 column 16"},
      {R"({"callbackId":1.0,"name":"x"})", "error: invalid type: floating point `1.0`, expected u64 at line 1 column 17"},
      {R"({"callbackId":1.5,"name":"x"})", "error: invalid type: floating point `1.5`, expected u64 at line 1 column 17"},
      {R"({"callbackId":"1","name":"x"})", "error: invalid type: string \"1\", expected u64 at line 1 column 17"},
      {R"({"callbackId":1,"name":"x","name":"y"})", "error: duplicate field `name` at line 1 column 33"},
      {R"("call")", "error: invalid type: string \"call\", expected struct CallWrapper at line 1 column 6"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(read_call(c.text), c.read);
  }
}

TEST(DataWrapperReading, AnErrorWinsAndOnlyTheIdIsRequired) {
  struct Case {
    std::string text;
    std::string read;
  };
  // When data and error are both given, both survive the read and neither clears the other. Data
  // takes any kind of value, while error has to be a string or null. Only the id is required in an
  // object, but an array must still fill all three places.
  const std::vector<Case> cases{
      {R"({"callbackId":7})", "DataWrapper { callback_id: 7, data: None, error: None }"},
      {R"({"callbackId":7,"data":"ok","error":"bad"})",
       R"(DataWrapper { callback_id: 7, data: Some(String("ok")), error: Some("bad") })"},
      {R"([7,12,null])", "DataWrapper { callback_id: 7, data: Some(Number(12)), error: None }"},
      {R"({"callbackId":7,"error":null})", "DataWrapper { callback_id: 7, data: None, error: None }"},
      {R"({"data":1})", "error: missing field `callbackId` at line 1 column 10"},
      {R"({"callbackId":7,"error":5})", "error: invalid type: integer `5`, expected a string at line 1 column 25"},
      {R"([7])", "error: invalid length 1, expected struct DataWrapper with 3 elements at line 1 column 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(read_answer(c.text), c.read);
  }
}

TEST(BridgeWrappers, ANullAndAMissingValueAreToldApart) {
  // The wrappers read a null and an absent value alike as None, so the difference has to come from
  // the text itself. Only an object whose named key holds null counts: the array form gives false
  // even with null in the param's place, and a null under another key does not count.
  EXPECT_TRUE(gives_null(R"({"callbackId":1,"name":"n","param":null})", "param"));
  EXPECT_FALSE(gives_null(R"([1,"n",null])", "param"));
  EXPECT_FALSE(gives_null(R"({"callbackId":1,"name":"n"})", "param"));
  EXPECT_FALSE(gives_null(R"({"callbackId":1,"name":"n","param":0})", "param"));
  EXPECT_TRUE(gives_null(R"({"callbackId":1,"data":null})", "data"));
  EXPECT_FALSE(gives_null(R"({"callbackId":1,"error":null})", "data"));
}

// The payloads the page receives, as written and as the page's JSON.parse reads them.
TEST(BridgePayloads, WrittenCompactlyAndReadByThePage) {
  struct Case {
    std::string written;
    std::string expected;
    std::string as_parsed;  // JSON.stringify(JSON.parse(written))
  };
  // A call without a parameter writes "param":null, whereas a reply or progress without a value
  // leaves the key out. Whole floats keep their .0 in the text, but the page prints 1500.0 as
  // 1500. The page holds numbers as doubles, so 18446744073709551615 turns into
  // 18446744073709552000, while 9007199254740991, which is 2^53 - 1, survives. Progress given as a
  // string of JSON stays a string after parsing; the page would have to parse it a second time.
  const std::vector<Case> cases{
      {to_json(CallWrapper{12, "app::server::getServers", std::nullopt}),
       R"({"callbackId":12,"name":"app::server::getServers","param":null})",
       R"({"callbackId":12,"name":"app::server::getServers","param":null})"},
      {to_json(CallWrapper{13, "app::clash::feat::setMode", JsonValue("rule")}),
       R"({"callbackId":13,"name":"app::clash::feat::setMode","param":"rule"})",
       R"({"callbackId":13,"name":"app::clash::feat::setMode","param":"rule"})"},
      {to_json(CallWrapper{14, "app::core::getNodeDelay", JsonValue(1.0)}),
       R"({"callbackId":14,"name":"app::core::getNodeDelay","param":1.0})",
       R"({"callbackId":14,"name":"app::core::getNodeDelay","param":1})"},
      {reply_payload(3, std::nullopt), R"({"callbackId":3})", R"({"callbackId":3})"},
      {reply_payload(4, JsonValue(1500.0)), R"({"callbackId":4,"data":1500.0})", R"({"callbackId":4,"data":1500})"},
      {reply_payload(5, JsonValue(0.25)), R"({"callbackId":5,"data":0.25})", R"({"callbackId":5,"data":0.25})"},
      {reply_payload(6, JsonValue(false)), R"({"callbackId":6,"data":false})", R"({"callbackId":6,"data":false})"},
      {reply_payload(7, JsonValue("é\"\\\n\x01")), "{\"callbackId\":7,\"data\":\"é\\\"\\\\\\n\\u0001\"}",
       "{\"callbackId\":7,\"data\":\"é\\\"\\\\\\n\\u0001\"}"},
      {error_payload(18446744073709551615ULL, "Method not found"),
       R"({"callbackId":18446744073709551615,"error":"Method not found"})",
       R"({"callbackId":18446744073709552000,"error":"Method not found"})"},  // beyond the page's exact integers
      {error_payload(9007199254740991ULL, "x"), R"({"callbackId":9007199254740991,"error":"x"})",
       R"({"callbackId":9007199254740991,"error":"x"})"},
      {progress_payload(8, JsonValue(R"({"loaded":0,"total":null})")),
       R"({"callbackId":8,"progress":"{\"loaded\":0,\"total\":null}"})",
       R"({"callbackId":8,"progress":"{\"loaded\":0,\"total\":null}"})"},
      {progress_payload(9, std::nullopt), R"({"callbackId":9})", R"({"callbackId":9})"},
  };
  // The process id keeps test processes running at the same time out of each other's files.
  const auto dir = std::filesystem::temp_directory_path() / ("bridge_payloads_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    // The stream lives in its own block so that it is flushed and closed before node opens the
    // file. Writing one payload per line works because a line break inside a value is written as
    // the escape \n, as in the payload with id 7.
    std::ofstream out(dir / "payloads.txt", std::ios::binary);
    for (const auto& c : cases) out << c.written << '\n';
  }
  // The shell takes the script in single quotes, so the script itself uses only double quotes.
  // With -e, process.argv[1] is the first argument after the script, the payload file. Splitting
  // leaves an empty piece after the last line break, which "if (l)" skips.
  const std::string command = "node -e '"
                              "const lines = require(\"fs\").readFileSync(process.argv[1], \"utf8\").split(\"\\n\");"
                              "for (const l of lines) if (l) console.log(JSON.stringify(JSON.parse(l)));' " +
                              (dir / "payloads.txt").string() + " > " + (dir / "parsed.txt").string();
  // Stops the test here, since without node's output the comparisons below would have nothing to
  // read.
  ASSERT_EQ(std::system(command.c_str()), 0) << "node could not parse the payloads";
  std::ifstream parsed(dir / "parsed.txt", std::ios::binary);
  // Node prints one line per payload in the order written, so each getline belongs to the row at
  // hand. A missing line ends the test instead of comparing against an empty string.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    EXPECT_EQ(c.written, c.expected);
    std::string line;
    ASSERT_TRUE(std::getline(parsed, line));
    EXPECT_EQ(line, c.as_parsed);
  }
  std::filesystem::remove_all(dir);
}

TEST(BridgeWrappers, TheLogShowsACallWithoutItsParameter) {
  const CallWrapper call{3, "native::core::log::uploadLogs", JsonValue(R"({"token":"s3cret"})")};
  // Unlike debug_text, this form has no param entry at all, not even a None, so a value such as a
  // token passed to the call cannot show up in the log line.
  EXPECT_EQ(identity_text(call), R"(CallWrapper { callback_id: 3, name: "native::core::log::uploadLogs" })");
}

}  // namespace
}  // namespace app::records
