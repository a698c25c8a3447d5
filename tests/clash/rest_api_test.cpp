// The controller client against a scripted loopback controller.
#include "clash/rest_api.h"

#include <gtest/gtest.h>

#include "clash/rest_api_extra.h"
#include "support/log_capture.h"
#include "support/loopback_server.h"
#include "support/run_task.h"
#include "support/scoped_env.h"

namespace app::clash {
namespace {

using namespace std::chrono_literals;
using Controller = support::LoopbackServer;
using Reply = Controller::Reply;

// Shared by all tests here, so that they can look for it in the headers received and also make
// sure it stays out of error texts.
const std::string secret = "ctlSecret0123456789abcdefABCDEFxy";

// The endpoint remains usable after its controller is gone, which one test needs in order to call
// an address where nobody listens.
rest_api_common::ControllerEndpoint endpoint_of(const Controller& controller) {
  return rest_api_common::endpoint_for({controller.address(), secret, 0});
}

// Uses the steady clock, so a change of the system time cannot distort a limit. The result of f is
// not passed on; callers store it in a captured variable.
template <class F>
std::chrono::steady_clock::duration timed(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::steady_clock::now() - start;
}

TEST(RestApi, PutConfigsStatusTexts) {
  struct Case {
    // What the controller answers, whatever it is asked.
    Reply reply;
    // Without a value, the call is expected to succeed.
    std::optional<std::string> error;
  };
  // Both 200 and 204 count as success and the body is then ignored. For a failure the body is
  // appended unchanged, so an empty one leaves the text ending in "text: ".
  const std::vector<Case> cases{
      {Reply::of("", 204), {}},
      {Reply::of("ignored", 200), {}},
      {Reply::of(R"({"message":"bad path"})", 400),
       R"(failed to put configs with status: 400, text: {"message":"bad path"})"},
      {Reply::of("", 500), "failed to put configs with status: 500, text: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply.status);
    Controller controller([&c](const auto&) { return c.reply; });
    const auto put = rest_api_common::put_configs(endpoint_of(controller), "/home/u/config.yaml");
    if (c.error) {
      EXPECT_EQ(put.error(), *c.error);
    } else {
      EXPECT_TRUE(put.has_value()) << put.error();
    }
    const auto requests = controller.requests();
    // One request even after a 400 or 500: put_configs does not try again by itself, unlike
    // change_proxy further down.
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].method, "PUT");
    EXPECT_EQ(requests[0].target, "/configs");
    EXPECT_EQ(requests[0].body, R"({"path":"/home/u/config.yaml"})");
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer " + secret);
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
  }
}

TEST(RestApi, TimeLimitsCoverTheWholeExchange) {
  // Answers after 8 s, later than every upper bound below, so each call can only end by giving up.
  Controller slow([](const auto&) { return Reply::of("", 204).after(8s); });
  std::expected<void, std::string> put;
  EXPECT_LT(timed([&] { put = rest_api_common::put_configs(endpoint_of(slow), "/x"); }), 4s);
  EXPECT_FALSE(put.has_value());
  std::expected<std::string, std::string> running;
  // This bound is tighter than the 4 s above, so the two calls cannot share one limit of, say, 3
  // s.
  EXPECT_LT(timed([&] { running = rest_api::get_running_config(endpoint_of(slow)); }), 2s);
  EXPECT_FALSE(running.has_value());
  // The core's own timeout travels in the query; the request still gives up after 5 s.
  std::expected<std::int64_t, std::string> delay;
  const auto took = timed([&] { delay = rest_api_extra::get_proxy_delay(endpoint_of(slow), "A", "", 20000); });
  // The lower bound shows that the request really waited and did not fail at once; the upper one
  // leaves 1.5 s for a busy machine. The 20000 ms asked of the core play no part in when the
  // client stops.
  EXPECT_GE(took, 4900ms);
  EXPECT_LT(took, 6500ms);
  EXPECT_FALSE(delay.has_value());
}

TEST(RestApi, NothingListeningFailsWithTheClientsText) {
  // Filled from a controller that ends with the block below, so the address was in use a moment
  // ago and has no listener now.
  rest_api_common::ControllerEndpoint nobody;
  {
    Controller gone;
    nobody = endpoint_of(gone);
  }
  const auto put = rest_api_common::put_configs(nobody, "/x");
  ASSERT_FALSE(put.has_value());
  // The first letter is left out so that "Connect" and "connect" both match; the rest of the
  // wording belongs to the client library.
  EXPECT_NE(put.error().find("onnect"), std::string::npos) << put.error();
  // The request would have carried the secret, but the text about its failure must not.
  EXPECT_EQ(put.error().find(secret), std::string::npos);
}

TEST(RestApi, EnvironmentProxiesAreNeverUsed) {
  Controller proxy;
  Controller controller;
  app::support::ScopedEnv env;
  for (const auto* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) {
    env.set(name, "http://" + proxy.address());
  }
  // An exception list inherited from the environment could exclude loopback addresses, and the
  // proxy would then go unused for the wrong reason.
  env.set("no_proxy", std::nullopt).set("NO_PROXY", std::nullopt);
  EXPECT_TRUE(rest_api_common::put_configs(endpoint_of(controller), "/x").has_value());
  // The proxy is a running server that records requests, so an empty list shows that the call went
  // straight to the controller.
  EXPECT_TRUE(proxy.requests().empty());
  EXPECT_EQ(controller.requests().size(), 1U);
  // Only plain http reaches a controller.
  auto other = endpoint_of(controller);
  other.base = "file:///etc";
  EXPECT_FALSE(rest_api_common::put_configs(other, "/x").has_value());
}

TEST(RestApi, RunningConfigKeepsOnlyTheTunSection) {
  struct Case {
    Reply reply;
    std::expected<std::string, std::string> result;
  };
  // Of the whole configuration only tun is kept, and within it five keys: port, mode and tun's own
  // "device" are dropped. A configuration without tun gives "{}" and is no error.
  const std::vector<Case> cases{
      {Reply::of(R"({"port":0,"mode":"rule","tun":{"enable":true,"stack":"gvisor","dns-hijack":["any:53"],)"
                 R"("auto-route":true,"auto-detect-interface":false,"device":"x"}})",
                 200),
       R"({"tun":{"enable":true,"stack":"gvisor","dns-hijack":["any:53"],"auto-route":true,"auto-detect-interface":false}})"},
      {Reply::of(R"({"mode":"rule"})", 200), "{}"},
      {Reply::of("down", 500), std::unexpected("failed to get configs with status: 500, text: down")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply.body);
    Controller controller([&c](const auto&) { return c.reply; });
    // One comparison serves both outcomes, since two std::expected are equal only if both hold
    // equal values or both hold equal errors.
    EXPECT_EQ(rest_api::get_running_config(endpoint_of(controller)), c.result);
    ASSERT_EQ(controller.requests().size(), 1U);
    EXPECT_EQ(controller.requests()[0].method, "GET");
    EXPECT_EQ(controller.requests()[0].header("Authorization"), "Bearer " + secret);
  }
  Controller broken([](const auto&) { return Reply::of("{not json", 200); });
  const auto read = rest_api::get_running_config(endpoint_of(broken));
  ASSERT_FALSE(read.has_value());
  // With position 0, rfind can match only at the very start, so this tests for a prefix. What
  // follows it describes the parse error and is left open.
  EXPECT_EQ(read.error().rfind("error decoding response body: ", 0), 0U) << read.error();
}

TEST(RestApi, DelayTestAsksTheCoreWithAnEncodedQuery) {
  struct Case {
    std::string name;
    std::string url;
    Reply reply;
    std::string target;
    std::expected<std::int64_t, std::string> result;
  };
  // The proxy name is a path segment, so its space becomes %20 and its slash %2F, which keeps
  // "A/B?" from being split. In the query a space becomes a plus sign: "a=1 2" is sent as
  // "a%3D1+2". An empty url is replaced by the generate_204 address.
  const std::vector<Case> cases{
      {"JP 1", "", Reply::of(R"({"delay":42})", 200),
       "/proxies/JP%201/delay?timeout=3000&url=http%3A%2F%2Fwww.gstatic.com%2Fgenerate_204", 42},
      {"A/B?", "http://t.example/x?a=1 2", Reply::of(R"({"delay":7,"extra":true})", 200),
       "/proxies/A%2FB%3F/delay?timeout=3000&url=http%3A%2F%2Ft.example%2Fx%3Fa%3D1+2", 7},
      {"A", "http://t/", Reply::of(R"({"message":"Timeout"})", 408),
       "/proxies/A/delay?timeout=3000&url=http%3A%2F%2Ft%2F",
       std::unexpected(R"(failed to get proxy delay with status: 408, text: {"message":"Timeout"})")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Controller controller([&c](const auto&) { return c.reply; });
    EXPECT_EQ(rest_api_extra::get_proxy_delay(endpoint_of(controller), c.name, c.url, 3000), c.result);
    ASSERT_EQ(controller.requests().size(), 1U);
    EXPECT_EQ(controller.requests()[0].target, c.target);
  }
  // Well-formed JSON with a delay that is not a number is reported as a decoding error, like a
  // broken body.
  Controller broken([](const auto&) { return Reply::of(R"({"delay":"fast"})", 200); });
  const auto read = rest_api_extra::get_proxy_delay(endpoint_of(broken), "A", "", 1);
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().rfind("error decoding response body: ", 0), 0U) << read.error();
}

TEST(RestApi, ChangeProxyEncodesTheGroupAndSendsTheNameInTheBody) {
  struct Case {
    std::string group;
    std::string target;
  };
  // The group is encoded byte by byte from its UTF-8 form, so each of the two characters in the
  // last case gives three escapes. Hyphens stay as they are.
  for (const auto& c : std::vector<Case>{{"PROXY-url-test", "/proxies/PROXY-url-test"},
                                         {"My Group", "/proxies/My%20Group"},
                                         {"日本", "/proxies/%E6%97%A5%E6%9C%AC"}}) {
    SCOPED_TRACE(c.group);
    Controller controller;
    // The callback is how change_proxy learns whether the core runs; here it says yes each time.
    const auto changed = support::run_task(rest_api::change_proxy(
        endpoint_of(controller), [] { return std::expected<bool, std::string>(true); }, c.group, "Node \"1\""));
    EXPECT_TRUE(changed.has_value());
    ASSERT_EQ(controller.requests().size(), 1U);
    EXPECT_EQ(controller.requests()[0].target, c.target);
    // The node's name contains quotes, which have to arrive escaped in the JSON body.
    EXPECT_EQ(controller.requests()[0].body, R"({"name":"Node \"1\""})");
  }
}

TEST(RestApi, ChangeProxyRetriesWhileTheCoreRuns) {
  support::LogCapture feat("app::clash::feat");
  Controller refusing([](const auto&) { return Reply::of("busy", 500); });
  std::expected<void, std::string> changed;
  const auto took = timed([&] {
    changed = support::run_task(rest_api::change_proxy(
        endpoint_of(refusing), [] { return std::expected<bool, std::string>(true); }, "GLOBAL", "PROXY"));
  });
  EXPECT_EQ(changed, std::unexpected(std::string("failed to put proxies with status: 500, text: busy")));
  // One attempt and four retries. Each of the first four failures is logged and followed by a
  // pause, while the fifth is returned instead of logged. The four pauses together account for the
  // lower bound of 1000 ms, 250 ms each on average.
  EXPECT_EQ(refusing.requests().size(), 5U);
  EXPECT_EQ(feat.lines(), std::vector<std::string>(4, "info failed to put proxies with status: 500, text: busy"));
  EXPECT_GE(took, 1000ms);
  EXPECT_LT(took, 3000ms);

  // No core: nothing is sent. A core that stops after a failure: no further attempt.
  Controller quiet([](const auto&) { return Reply::of("busy", 500); });
  EXPECT_EQ(support::run_task(rest_api::change_proxy(
                endpoint_of(quiet), [] { return std::expected<bool, std::string>(false); }, "GLOBAL", "PROXY")),
            std::unexpected(std::string("Core not running")));
  EXPECT_TRUE(quiet.requests().empty());
  int asked = 0;
  // The counter is 1 at the first question and 2 at the second, so the core seems to run before
  // the attempt and to have stopped after it. The result is then "Core not running" and not the
  // failed status.
  changed = support::run_task(rest_api::change_proxy(
      endpoint_of(quiet), [&asked] { return std::expected<bool, std::string>(++asked == 1); }, "GLOBAL", "PROXY"));
  EXPECT_EQ(changed, std::unexpected(std::string("Core not running")));
  EXPECT_EQ(quiet.requests().size(), 1U);
  // Asked once before the attempt and once after its failure, which ended it: the pause comes
  // only after an answer that the core still runs.
  EXPECT_EQ(asked, 2);
}

}  // namespace
}  // namespace app::clash
