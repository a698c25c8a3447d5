/*
 * Feeds JSON texts to the readers of the method parameters and compares the outcome of each row
 * with one expected line. Every test gives fixture::check_reads a table and a function that
 * flattens a record into text. That function runs only when the read succeeds; a refused text is
 * judged by the reader's message after "error: ". Together the rows pin which keys may be left
 * out, the integer ranges, the array form and the column a message names.
 */
#include "records/params.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/json.h"
#include "records/outcome.h"

namespace app::records {
namespace {

using fixture::check_reads;

std::string show_update(const UpdateConfigParams& p) {
  std::string servers = "none";
  if (p.servers) {
    servers = p.servers->test_url + "[";
    for (const auto& node : p.servers->nodes) servers += node.name + ";";
    servers += "]";
  }
  return std::to_string(p.route) + "|" + p.enhanced_mode + "|" + (p.enable_tun ? "tun" : "no tun") + "|" + servers +
         "|" + p.rule_path.value_or("none") + "|" + p.api_server;
}

TEST(MethodParams, UpdateConfigParams) {
  const std::string node =
      R"({"id":1,"available":true,"name":"jp1","nation":"JP","type":"ss","server":"1.2.3.4","port":443})";
  // An absent servers key prints none just as a null one does, but the array form needs all six
  // places: four values fail at the closing bracket, column 17. Route is a signed 32-bit number,
  // so -2147483648 reads while 2147483648 is one too high. Its message names column 19, the last
  // digit: nine characters come before the number and it has ten digits. 1.0 is refused for its
  // type although its value is whole.
  check_reads<UpdateConfigParams>(
      {
          {R"({"route":0,"enhancedMode":"","enableTun":false,"apiServer":"https://api"})",
           "0||no tun|none|none|https://api"},
          {R"({"route":-2147483648,"enhancedMode":"fake-ip","enableTun":true,"servers":null,"rulePath":"/r/out.yaml","apiServer":""})",
           "-2147483648|fake-ip|tun|none|/r/out.yaml|"},
          {R"({"route":7,"enhancedMode":"","enableTun":false,"servers":{"test_url":"http://t","labels":[],"nodes":[)" +
               node + R"(]},"apiServer":"a"})",
           "7||no tun|http://t[jp1;]|none|a"},
          {R"([1,"",false,null,null,"a"])", "1||no tun|none|none|a"},
          {R"([1,"",false,null])",
           "error: invalid length 4, expected struct UpdateConfigParams with 6 elements at line 1 column 17"},
          {R"({"route":1.0,"enhancedMode":"","enableTun":false,"apiServer":"a"})",
           "error: invalid type: floating point `1.0`, expected i32 at line 1 column 12"},
          {R"({"route":2147483648,"enhancedMode":"","enableTun":false,"apiServer":"a"})",
           "error: invalid value: integer `2147483648`, expected i32 at line 1 column 19"},
          {R"({"route":"1","enhancedMode":"","enableTun":false,"apiServer":"a"})",
           "error: invalid type: string \"1\", expected i32 at line 1 column 12"},
          {R"({"route":0,"enableTun":false,"apiServer":"a"})",
           "error: missing field `enhancedMode` at line 1 column 45"},
          {R"({})", "error: missing field `route` at line 1 column 2"},
          {R"({"route":0,"enhancedMode":"","enableTun":"true","apiServer":"a"})",
           "error: invalid type: string \"true\", expected a boolean at line 1 column 47"},
      },
      show_update);
}

TEST(MethodParams, ChangeProxyParams) {
  // Keys match by exact case: "Group" is skipped as an unknown key, so it neither sets the group
  // nor counts as a duplicate of "group". An empty name satisfies the required key.
  check_reads<ChangeProxyParams>(
      {
          {R"({"group":"PROXY","name":"PROXY-url-test"})", "PROXY/PROXY-url-test"},
          {R"(["GLOBAL","PROXY"])", "GLOBAL/PROXY"},
          {R"({"group":"PROXY"})", "error: missing field `name` at line 1 column 17"},
          {R"({"Group":"a","group":"b","name":""})", "b/"},
      },
      [](const ChangeProxyParams& p) { return p.group + "/" + p.name; });
}

TEST(MethodParams, DelayTestParams) {
  // The timeout is unsigned, so 0 reads and -1 is an invalid value, whereas 5000.5 is an invalid
  // type.
  check_reads<DelayTestParams>(
      {
          {R"({"name":"jp1","url":"","timeout":5000})", "jp1||5000"},
          {R"({"name":"jp1","url":"u","timeout":0})", "jp1|u|0"},
          {R"({"name":"jp1","url":"","timeout":-1})",
           "error: invalid value: integer `-1`, expected u64 at line 1 column 35"},
          {R"({"name":"jp1","url":"","timeout":5000.5})",
           "error: invalid type: floating point `5000.5`, expected u64 at line 1 column 39"},
          {R"(["jp1",""])",
           "error: invalid length 2, expected struct DelayTestParams with 3 elements at line 1 column 10"},
      },
      [](const DelayTestParams& p) { return p.name + "|" + p.url + "|" + std::to_string(p.timeout); });
}

TEST(MethodParams, DelayTestResultParams) {
  // The delay here is signed, unlike the timeout above: -2 reads, and the upper limit is
  // 9223372036854775807, with the next integer refused.
  check_reads<DelayTestResultParams>(
      {
          {R"({"name":"jp1","delay":-2})", "jp1 -2"},
          {R"({"name":"jp1","delay":9223372036854775807})", "jp1 9223372036854775807"},
          {R"({"name":"jp1","delay":"12"})", "error: invalid type: string \"12\", expected i64 at line 1 column 26"},
          {R"({"name":"jp1","delay":9223372036854775808})",
           "error: invalid value: integer `9223372036854775808`, expected i64 at line 1 column 41"},
      },
      [](const DelayTestResultParams& p) { return p.name + " " + std::to_string(p.delay); });
}

TEST(MethodParams, DownloadParams) {
  // Only sha256 is optional, and null and absent both show as a dash. In an array its place must
  // still be filled, so two strings are too short. A repeated key fails even after a null: column
  // 33 is the end of the second "sha256", before its value is read.
  check_reads<DownloadParams>(
      {
          {R"({"url":"https://x/a.zip","path":"/tmp/a.zip"})", "https://x/a.zip|-|/tmp/a.zip"},
          {R"({"url":"u","sha256":null,"path":"p"})", "u|-|p"},
          {R"({"url":"u","sha256":"AB","path":"p"})", "u|AB|p"},
          {R"(["u",null,"p"])", "u|-|p"},
          {R"(["u","p"])",
           "error: invalid length 2, expected struct DownloadParams with 3 elements at line 1 column 9"},
          {R"({"url":"u","sha256":null,"sha256":"x","path":"p"})",
           "error: duplicate field `sha256` at line 1 column 33"},
      },
      [](const DownloadParams& p) { return p.url + "|" + p.sha256.value_or("-") + "|" + p.path; });
}

TEST(MethodParams, UploadParams) {
  check_reads<UploadParams>(
      {
          {R"({"url":"https://up","token":"t","key":"k","extra":[1]})", "https://up t k"},
          {R"("x")", "error: invalid type: string \"x\", expected struct UploadParams at line 1 column 3"},
          {R"({"url":"u","token":"t"})", "error: missing field `key` at line 1 column 23"},
      },
      [](const UploadParams& p) { return p.url + " " + p.token + " " + p.key; });
}

}  // namespace
}  // namespace app::records
