// The page's HTTP client against a loopback server: statuses, headers, bodies
// of each kind, redirects, time limits, cancels and the addresses it refuses.
#include "shell/services/http.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "records/json.h"
#include "shell/services/base64.h"
#include "support/loopback_server.h"

namespace app::shell::services {
namespace {

using namespace std::chrono_literals;

// The peer's routes; "/slow" sends nothing until the server is stopped.
support::LoopbackServer::Reply route(const support::LoopbackServer::Request& request) {
  using Answer = support::LoopbackServer::Reply;
  const std::string& target = request.target;
  // The eight characters of "/status/" are cut off and the rest serves as both body and status:
  // /status/404 answers 404 with {"code":404}. The rest must start with a number, or stoi throws.
  if (target.starts_with("/status/")) {
    return Answer::of(R"({"code":)" + target.substr(8) + "}", static_cast<unsigned>(std::stoi(target.substr(8))))
        .with_header("Content-Type", "application/json");
  }
  // Sends the body back unchanged and reports the method and two request headers under x-echo
  // names, so a test can see what actually went over the wire.
  if (target == "/echo") {
    return Answer::of(request.body)
        .with_header("x-echo-method", request.method)
        .with_header("x-echo-token", request.header("x-token"))
        .with_header("x-echo-content-type", request.header("Content-Type"));
  }
  // The explicit length keeps the leading zero byte from ending the string.
  if (target == "/bytes") return Answer::of(std::string("\x00\x01\xfe\xff", 4));
  if (target == "/multi") return Answer::of("not json").with_header("X-Multi", "a").with_header("X-Multi", "b");
  if (target == "/redirect") return Answer::redirect("/status/201");
  if (target == "/to-file") return Answer::redirect("file:///etc/hostname");
  if (target == "/slow") return Answer::of("never sent").stalling_after(0);
  return Answer::of("", 404);
}

// A complete GET request that tests adjust. The members in more are set last and so replace the
// defaults, for example {"timeout", 0.3} in place of 10. The default limit of 10 seconds is
// shorter than the 15 seconds fetch waits, so a stuck request reports its own timeout first.
JsonValue request(std::string url, std::initializer_list<std::pair<std::string, JsonValue>> more = {}) {
  JsonValue out = JsonValue::Object{};
  out.set("url", std::move(url));
  out.set("method", "GET");
  out.set("headers", JsonValue::Object{});
  out.set("timeout", 10);
  out.set("responseType", "json");
  for (const auto& [key, value] : more) out.set(key, value);
  return out;
}

// Builds nested values such as headers and bodies, without the defaults that request adds.
JsonValue object(std::initializer_list<std::pair<std::string, JsonValue>> members) {
  JsonValue out = JsonValue::Object{};
  for (const auto& [key, value] : members) out.set(key, value);
  return out;
}

struct HttpClient : ::testing::Test {
  // Declared first and therefore destroyed last: the service and the table go away while the
  // server still runs.
  support::LoopbackServer server{route};
  CommandTable table;
  std::shared_ptr<HttpService> service = std::make_shared<HttpService>();

  HttpClient() { add_http_commands(table, service); }

  // Starts a command; the future carries its answer.
  std::future<CommandResult> start(std::string_view command, const JsonValue& args) {
    // The promise is shared with the callback, so it outlives this function when the answer comes
    // later. set_value throws on a second call, so a command may answer just once.
    auto promise = std::make_shared<std::promise<CommandResult>>();
    auto future = promise->get_future();
    table.run(command, args, Reply([promise](CommandResult result) { promise->set_value(std::move(result)); }));
    return future;
  }

  CommandResult fetch(const JsonValue& args) {
    auto future = start("http|fetch", args);
    // Turns a missing answer into an ordinary failure, so the test does not hang. Leaving the
    // future behind is fine, since the future of a promise does not block when destroyed.
    if (future.wait_for(15s) != std::future_status::ready) return std::unexpected(std::string("test: no answer"));
    return future.get();
  }

  static std::string field(const CommandResult& result, std::string_view key) {
    const auto* value = result ? result->find(key) : nullptr;
    return value == nullptr ? "<none>" : records::to_json(*value);
  }
};

// Only a failure to get a reply is an error. A 404 or 500 arrives as a value with ok false and its
// body intact. The redirect row shows 201 because the client follows it to /status/201 and reports
// that reply.
TEST_F(HttpClient, AnyStatusIsAnAnswerWithTheRepliesData) {
  struct Case {
    std::string path;
    std::string status;
    std::string ok;
    std::string data;
  };
  for (const auto& c : std::vector<Case>{{"/status/200", "200", "true", R"({"code":200})"},
                                         {"/status/404", "404", "false", R"({"code":404})"},
                                         {"/status/500", "500", "false", R"({"code":500})"},
                                         {"/redirect", "201", "true", R"({"code":201})"}}) {
    SCOPED_TRACE(c.path);
    const auto result = fetch(request(server.url(c.path)));
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(field(result, "status"), c.status);
    EXPECT_EQ(field(result, "ok"), c.ok);
    EXPECT_EQ(field(result, "data"), c.data);
  }
  // The address of the last reply, after redirects.
  EXPECT_EQ(field(fetch(request(server.url("/redirect"))), "url"), "\"" + server.url("/status/201") + "\"");
}

TEST_F(HttpClient, SendsMethodHeadersAndBodyAsGiven) {
  // Zero, 0x7f, 0x80 and 0xff cover the edges where text handling would cut or change a byte.
  const std::string bytes("\x00\x7f\x80\xff", 4);
  struct Case {
    JsonValue body;
    std::string content_type;  // sent as header, "" for none
    std::string echoed;        // base64 of what the server got
    std::string echoed_type;
  };
  const std::vector<Case> cases{
      {object({{"type", "text"}, {"data", "a=1&b=é"}}), "application/x-www-form-urlencoded", base64_encode("a=1&b=é"),
       "application/x-www-form-urlencoded"},
      {object({{"type", "bytes"}, {"data", base64_encode(bytes)}}), "", base64_encode(bytes), ""},
  };
  // The reply is asked for as binary in both rows, so data is the base64 of exactly what the
  // server received, whether the body was sent as text or as bytes.
  for (const auto& c : cases) {
    SCOPED_TRACE(records::to_json(c.body));
    JsonValue headers = object({{"x-token", "t0k"}});
    // Without this header the server must see none, so the expected empty echo shows that the
    // client adds no type of its own.
    if (!c.content_type.empty()) headers.set("Content-Type", c.content_type);
    const auto result = fetch(request(
        server.url("/echo"), {{"method", "post"}, {"headers", headers}, {"body", c.body}, {"responseType", "binary"}}));
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(field(result, "data"), "\"" + c.echoed + "\"");
    const auto* got = result->find("headers");
    ASSERT_NE(got, nullptr);
    // The request said "post"; the method is put in upper case before it is sent.
    EXPECT_EQ(records::to_json(*got->find("x-echo-method")), "\"POST\"");
    EXPECT_EQ(records::to_json(*got->find("x-echo-token")), "\"t0k\"");
    EXPECT_EQ(records::to_json(*got->find("x-echo-content-type")), "\"" + c.echoed_type + "\"");
  }
}

TEST_F(HttpClient, ReadsTheReplyAsJsonTextOrBytes) {
  struct Case {
    std::string path;
    std::string type;
    std::string data;
  };
  // One body can look different by type: /status/200 gives an object as json but a quoted string
  // with escaped quotes as text. In /bytes as text, 00 and 01 are valid characters and appear as
  // escapes, while fe and ff can never occur in UTF-8 and are replaced one by one.
  for (const auto& c : std::vector<Case>{
           {"/status/200", "json", R"({"code":200})"},
           {"/status/200", "text", R"("{\"code\":200}")"},
           {"/bytes", "binary", "\"" + base64_encode(std::string("\x00\x01\xfe\xff", 4)) + "\""},
           {"/bytes", "text", "\"\\u0000\\u0001\xEF\xBF\xBD\xEF\xBF\xBD\""},  // broken bytes become U+FFFD
           {"/multi", "json", R"("not json")"},  // no JSON: the text, for the page to judge
       }) {
    SCOPED_TRACE(c.path + " as " + c.type);
    const auto result = fetch(request(server.url(c.path), {{"responseType", c.type}}));
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(field(result, "data"), c.data);
  }
}

TEST_F(HttpClient, RepliesHeadersHaveLowerCaseNamesAndRepeatsJoined) {
  const auto result = fetch(request(server.url("/multi"), {{"method", "GET"}}));
  ASSERT_TRUE(result.has_value()) << result.error();
  const auto* headers = result->find("headers");
  ASSERT_NE(headers, nullptr);
  // The server sent X-Multi twice, with a and then b; the values are joined in that order.
  EXPECT_EQ(records::to_json(*headers->find("x-multi")), "\"a, b\"");
  // Lookup in the result is case-sensitive, so callers must ask with the lower-case name.
  EXPECT_EQ(headers->find("X-Multi"), nullptr);
  // A HEAD request carries no body.
  const auto head = fetch(request(server.url("/status/200"), {{"method", "HEAD"}, {"responseType", "text"}}));
  EXPECT_EQ(field(head, "status"), "200");
  // The status still arrives, and the data is an empty string, not a missing member.
  EXPECT_EQ(field(head, "data"), "\"\"");
}

TEST_F(HttpClient, TheTimeLimitEndsASlowRequest) {
  const auto started = std::chrono::steady_clock::now();
  // A limit may be a fraction of a second. The bound of 5 seconds below lies under the default of
  // 10, so passing shows that the given 0.3 was applied.
  const auto result = fetch(request(server.url("/slow"), {{"timeout", 0.3}}));
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(result.error().starts_with("Network Error: Timeout was reached")) << result.error();
  EXPECT_LT(took, 5s);
}

TEST_F(HttpClient, ACancelEndsTheRequestWithItsId) {
  // The request stays open until something ends it. The second one starts later and finishes
  // first, so an open request does not hold up others.
  auto slow = start("http|fetch", request(server.url("/slow"), {{"id", 7}}));
  auto other = start("http|fetch", request(server.url("/status/200"), {{"id", 8}}));
  ASSERT_EQ(other.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(field(other.get(), "status"), "200");
  // Still unanswered after the other has finished: the end of request 8 did not touch request 7.
  // This also makes sure there is something left to cancel.
  EXPECT_EQ(slow.wait_for(200ms), std::future_status::timeout);
  auto cancelled = start("http|cancel", object({{"id", 7}}));
  ASSERT_EQ(cancelled.wait_for(5s), std::future_status::ready);
  // The cancel command has an answer of its own, separate from the one the cancelled request gets.
  EXPECT_TRUE(cancelled.get().has_value());
  ASSERT_EQ(slow.wait_for(5s), std::future_status::ready);
  const auto result = slow.get();
  ASSERT_FALSE(result.has_value());
  // This text differs from the timeout message, so the page can tell a cancel from a time limit.
  EXPECT_EQ(result.error(), "Request cancelled");
}

TEST_F(HttpClient, RefusesWhatIsNotAPlainHttpRequest) {
  struct Case {
    JsonValue args;
    std::string error;  // the whole text, or its start when it ends in "*"
  };
  // Arguments are checked before anything is sent, and those rows have exact texts. Failures met
  // while connecting or following a redirect start with "Network Error: " and are matched by that
  // start. The header value with a line break matters because, sent as it is, it would become a
  // second header line. The empty object lacks several members, and url is the one reported.
  const std::vector<Case> cases{
      {request("file:///etc/hostname"), "Not allowed to request file:///etc/hostname: only http and https addresses"},
      {request("ftp://127.0.0.1/x"), "Not allowed to request ftp://127.0.0.1/x: only http and https addresses"},
      {request("javascript:alert(1)"), "Not allowed to request javascript:alert(1): only http and https addresses"},
      {request(server.url("/to-file")), "Network Error: *"},  // a redirect may not leave http either
      {request("http://127.0.0.1:1/"), "Network Error: *"},
      {request(server.url("/echo"), {{"headers", object({{"x-a", "1\r\nInjected: yes"}})}}),
       "invalid header x-a of command http|fetch"},
      {request(server.url("/echo"), {{"headers", object({{"bad name", "1"}})}}),
       "invalid header bad name of command http|fetch"},
      {request(server.url("/echo"), {{"method", "GE T"}}),
       "invalid argument method of command http|fetch: expected a method name"},
      {request(server.url("/echo"), {{"body", object({{"type", "bytes"}, {"data", "%%%"}})}}),
       "invalid argument body of command http|fetch: expected {type: \"text\" or \"bytes\", data: text}"},
      {request(server.url("/echo"), {{"responseType", "xml"}}),
       "invalid argument responseType of command http|fetch: expected \"json\", \"text\" or \"binary\""},
      {request(server.url("/echo"), {{"timeout", -1}}),
       "invalid argument timeout of command http|fetch: expected seconds (0 or more)"},
      {object({}), "invalid argument url of command http|fetch: expected text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(records::to_json(c.args));
    const auto result = fetch(c.args);
    ASSERT_FALSE(result.has_value());
    // Drops the star before comparing, so "Network Error: *" matches any text that starts with
    // "Network Error: ".
    if (c.error.ends_with('*'))
      EXPECT_TRUE(result.error().starts_with(c.error.substr(0, c.error.size() - 1))) << result.error();
    else
      EXPECT_EQ(result.error(), c.error);
  }
}

TEST_F(HttpClient, StoppingTheServiceEndsOpenRequests) {
  auto slow = start("http|fetch", request(server.url("/slow")));
  // Gives the request time to get going, so that the stop meets one already under way.
  std::this_thread::sleep_for(100ms);
  // The commands were registered with the service, so the table is emptied as well as the
  // fixture's own pointer; a share kept in either place would keep the service alive.
  table = CommandTable();
  service.reset();
  // The wait is shorter than the request's limit of 10 seconds, so the answer must come from the
  // stop. An open request is still answered and its future is not left waiting.
  ASSERT_EQ(slow.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(slow.get().error(), "Request cancelled");
}

}  // namespace
}  // namespace app::shell::services
