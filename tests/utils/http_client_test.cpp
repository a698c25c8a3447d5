// The rules every outbound transfer runs under, checked through both drivers
// against a loopback server and a loopback "proxy" named by the environment.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "support/loopback_server.h"
#include "support/scoped_env.h"
#include "utils/http_client.h"

namespace app::utils::http_client {
namespace {

using namespace std::chrono_literals;
using app::support::LoopbackServer;
using Reply = LoopbackServer::Reply;

// A documentation address (RFC 5737): never loopback, never answers.
constexpr std::string_view far_away = "http://192.0.2.1:9/far";

// What a transfer came to, in one comparable line.
std::string outcome(const std::expected<Response, Error>& result) {
  // Only the stage of a failure goes into the line, not its message, so the cases do not depend on
  // error wording.
  if (!result) {
    switch (result.error().stage) {
      case Error::Stage::request: return "failed before a reply";
      case Error::Stage::body: return "failed in the body";
      case Error::Stage::aborted: return "aborted";
      case Error::Stage::cancelled: return "cancelled";
    }
  }
  // The space stays when the body is empty, which is why the redirect cases expect "302 " with a
  // trailing blank.
  return std::to_string(result->head.status) + " " + result->body;
}

// Turns the callback of MultiClient::start into a blocking call, so that both drivers can be
// compared by the same code. The 30 s wait is well above the 10 s total limit that the requests
// carry.
std::expected<Response, Error> through_multi(MultiClient& client, const Request& request) {
  std::promise<std::expected<Response, Error>> answered;
  auto future = answered.get_future();
  client.start(request, [&answered](std::expected<Response, Error> result) { answered.set_value(std::move(result)); });
  // No case expects "aborted", so a callback that never comes fails the comparison instead of
  // blocking the suite.
  if (future.wait_for(30s) != std::future_status::ready) return std::unexpected(Error{Error::Stage::aborted, "no answer"});
  return future.get();
}

// Runs each case twice, through the blocking send() and through MultiClient, and expects the same
// outcome from both. The reply body tells which server answered: "target" or "landed" from the
// target, "proxied" from the proxy.
TEST(HttpPolicy, EveryTransferFollowsTheSameRulesWhicheverDriverRunsIt) {
  LoopbackServer target([](const LoopbackServer::Request& got) {
    if (got.target == "/to-landed") return Reply::redirect("/landed");
    if (got.target == "/to-file") return Reply::redirect("file:///etc/hostname");
    if (got.target == "/slow") return Reply::of("never sent").stalling_after(0);
    return Reply::of(got.target == "/landed" ? "landed" : "target");
  });
  LoopbackServer proxy([](const LoopbackServer::Request&) { return Reply::of("proxied"); });
  app::support::ScopedEnv env;
  // The other spellings are unset so that the settings of the machine running the test cannot
  // change which proxy applies.
  env.set("http_proxy", proxy.url()).set("HTTP_PROXY", std::nullopt).set("no_proxy", std::nullopt).set("NO_PROXY", std::nullopt);

  struct Case {
    std::string name;
    Request request;
    std::string outcome;
    std::optional<std::string> proxied;  // the address the proxy was asked for, if any
    // Set for this case only; without a value the variable stays unset as above.
    std::optional<std::string> no_proxy = std::nullopt;
  };
  const auto request = [](std::string url, Destination destination = Destination::anywhere) {
    Request r;
    r.url = std::move(url);
    r.destination = destination;
    // Keeps the cases that try far_away directly short: they end at this limit, not at the total
    // one.
    r.connect_timeout = 1s;
    r.total_timeout = 10s;
    return r;
  };
  // The request is taken by value in these helpers, so they can be nested around request() inside
  // the table.
  const auto following = [](Request r) {
    r.follow_redirects = true;
    return r;
  };
  const auto with_header = [](Request r, std::string name, std::string value) {
    r.headers.push_back({std::move(name), std::move(value)});
    return r;
  };
  const auto limited = [](Request r, std::chrono::milliseconds limit) {
    r.total_timeout = limit;
    return r;
  };
  // Cases for far_away show the route by their result: "200 proxied" means the proxy was used, a
  // failure before a reply means a direct attempt. The https case swaps the scheme by cutting the
  // four letters of "http" from the target's URL, leaving "://" and the rest.
  const std::vector<Case> cases{
      {"loopback never through a proxy", request(target.url("/")), "200 target", std::nullopt},
      {"others through the environment's proxy", request(std::string(far_away)), "200 proxied", std::string(far_away)},
      {"the environment's exemptions hold", request(std::string(far_away)), "failed before a reply", std::nullopt,
       "example.org,192.0.2.1"},
      {"controller never through any proxy", request(std::string(far_away), Destination::controller),
       "failed before a reply", std::nullopt},
      {"redirects followed when asked", following(request(target.url("/to-landed"))), "200 landed", std::nullopt},
      {"a redirect is the answer otherwise", request(target.url("/to-landed")), "302 ", std::nullopt},
      {"controller never redirected", following(request(target.url("/to-landed"), Destination::controller)), "302 ",
       std::nullopt},
      {"redirects only to http or https", following(request(target.url("/to-file"))), "failed before a reply",
       std::nullopt},
      {"only http and https", request("ftp://127.0.0.1:1/x"), "failed before a reply", std::nullopt},
      {"controller only http", request("https" + target.url("/").substr(4), Destination::controller),
       "failed before a reply", std::nullopt},
      {"a header may not end its line early", with_header(request(target.url("/")), "x-a", "1\r\nInjected: yes"),
       "failed before a reply", std::nullopt},
      {"a header name is a token", with_header(request(target.url("/")), "bad name", "1"), "failed before a reply",
       std::nullopt},
      // Long enough for the head to arrive first on a busy machine.
      {"the time limit ends a stalled reply", limited(request(target.url("/slow")), 2s), "failed in the body",
       std::nullopt},
  };

  // One client serves all the cases, so a failed or timed-out transfer must not spoil the ones
  // after it.
  MultiClient multi;
  for (const auto& c : cases) {
    for (const bool concurrent : {false, true}) {
      SCOPED_TRACE(c.name + (concurrent ? " (multi)" : " (blocking)"));
      // Lives for one round, apart from env, so an exemption ends with the round that set it.
      app::support::ScopedEnv exempt;
      if (c.no_proxy) exempt.set("no_proxy", c.no_proxy);
      // Both servers keep the requests of earlier rounds, so the checks below compare growth, not
      // totals.
      const auto proxy_seen = proxy.requests().size();
      const auto target_seen = target.requests().size();
      const auto started = std::chrono::steady_clock::now();
      const auto result = concurrent ? through_multi(multi, c.request) : send(c.request);
      // Below the 10 s total limit: a transfer that should end by the 1 s connect limit or the 2 s
      // stall limit fails here if it only stops at the total one.
      EXPECT_LT(std::chrono::steady_clock::now() - started, 8s);
      EXPECT_EQ(outcome(result), c.outcome);
      const auto asked = proxy.requests();
      EXPECT_EQ(asked.size() - proxy_seen, c.proxied ? 1U : 0U);
      // The second condition keeps back() from reading an earlier round's request, or an empty
      // list, when the proxy was not asked.
      if (c.proxied && asked.size() > proxy_seen) {
        EXPECT_EQ(asked.back().target, *c.proxied);
      }
      // A refused header never leaves the process.
      if (c.name.starts_with("a header")) {
        // The name prefix picks the two header cases. Their URL is one the target answers with
        // 200, so only the header can be the reason for the failure.
        EXPECT_EQ(target.requests().size(), target_seen);
      }
    }
  }
}

}  // namespace
}  // namespace app::utils::http_client
