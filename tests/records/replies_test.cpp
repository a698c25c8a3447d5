/*
 * Checks how reply bodies are read, either with plain from_json through check_reads or with
 * read_response_body, which puts "error decoding response body: " before the same kind of message.
 * Replies may carry more keys than the records hold; those are skipped, while an absent required
 * key or a number outside its range fails the read.
 */
#include "records/replies.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/json.h"
#include "records/outcome.h"

namespace app::records {
namespace {

using fixture::check_reads;

TEST(PeerReplies, ConfigKeepsOnlyTheTunSection) {
  struct ConfigCase {
    std::string body;
    std::string written;  // or the decoding failure
  };
  // Writing the record back shows what was kept: port, mode, dns and the tun section's device all
  // vanish. An absent dns-hijack is left out of the output, and a null tun gives {} just like no
  // tun at all. Once a tun section is present, its flags are required; the last row fails at
  // column 57, the brace closing tun, not the outer one at 58.
  const std::vector<ConfigCase> cases{
      {R"({"port":0,"mode":"rule","tun":{"enable":true,"stack":"gvisor","auto-route":true,"auto-detect-interface":true,"device":"x"},"dns":{"a":[1,{"b":null}]}})",
       R"({"tun":{"enable":true,"stack":"gvisor","auto-route":true,"auto-detect-interface":true}})"},
      {R"({"tun":{"dns-hijack":["any:53"],"auto-detect-interface":false,"auto-route":false,"stack":"system","enable":false}})",
       R"({"tun":{"enable":false,"stack":"system","dns-hijack":["any:53"],"auto-route":false,"auto-detect-interface":false}})"},
      {R"({"mode":"rule"})", "{}"},
      {R"({"tun":null})", "{}"},
      {R"({"tun":{"enable":true,"stack":"gvisor","auto-route":true}})",
       "error decoding response body: missing field `auto-detect-interface` at line 1 column 57"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    const auto config = read_response_body<Config>(c.body);
    EXPECT_EQ(config ? to_json(*config) : config.error(), c.written);
  }
}

TEST(PeerReplies, DelayRes) {
  // The delay is unsigned over the full 64 bits, so 18446744073709551615 reads but -1 does not.
  check_reads<DelayRes>(
      {
          {R"({"delay":0})", "0"},
          {R"({"delay":18446744073709551615,"meanDelay":3})", "18446744073709551615"},
          {R"({"delay":-1})", "error: invalid value: integer `-1`, expected u64 at line 1 column 11"},
          {R"({"delay":12.5})", "error: invalid type: floating point `12.5`, expected u64 at line 1 column 13"},
          {R"({})", "error: missing field `delay` at line 1 column 2"},
      },
      [](const DelayRes& r) { return std::to_string(r.delay); });
}

TEST(PeerReplies, Traffic) {
  // The array form goes by position, up and then down, while the object form goes by key, so
  // "down" before "up" still shows as 7/5.
  check_reads<Traffic>(
      {
          {R"({"up":0,"down":0})", "0/0"},
          {R"([1,2])", "1/2"},
          {R"({"down":5,"up":7,"total":12})", "7/5"},
          {R"({"up":1})", "error: missing field `down` at line 1 column 8"},
          {R"({"down":1})", "error: missing field `up` at line 1 column 10"},
      },
      [](const Traffic& t) { return std::to_string(t.up) + "/" + std::to_string(t.down); });
}

TEST(PeerReplies, UploadOSSBean) {
  check_reads<UploadOSSBean>(
      {
          {R"({"hash":"h","key":"k","other":1})", "h k"},
          {R"({"key":"a"})", "error: missing field `hash` at line 1 column 11"},
      },
      [](const UploadOSSBean& b) { return b.hash + " " + b.key; });
}

TEST(PeerReplies, AnUnreadableBodyNamesTheDecoding) {
  EXPECT_EQ(read_response_body<DelayRes>("{}").error(),
            "error decoding response body: missing field `delay` at line 1 column 2");
  // The byte 0xff cannot occur in UTF-8, so the body is refused inside the string. An ordinary
  // literal is needed, as a raw one would keep the escape as four characters. Only the start of
  // the message is compared, which leaves the column open.
  EXPECT_TRUE(read_response_body<UploadOSSBean>("{\"hash\":\"h\",\"key\":\"\xff\"}")
                  .error()
                  .starts_with("error decoding response body: invalid unicode code point at line 1 column "));
  EXPECT_EQ(read_response_body<DelayRes>(R"({"delay":42})")->delay, 42U);
}

}  // namespace
}  // namespace app::records
