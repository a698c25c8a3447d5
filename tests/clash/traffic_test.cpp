// The traffic monitor against a scripted traffic endpoint.
#include "clash/traffic.h"

#include <gtest/gtest.h>

#include <thread>

#include "clash/rest_api_common.h"
#include "support/eventually.h"
#include "support/log_capture.h"
#include "support/loopback_server.h"

namespace app::clash::traffic {
namespace {

using namespace std::chrono_literals;
using support::eventually;
using ScriptedWsServer = support::LoopbackServer;
using StreamScript = support::LoopbackServer::Stream;

const std::string secret = "trafficSecret0123456789abcdefABC";

// Gives up and down as one short text, so 10 and 20 read "10/20".
std::string text_of(const records::Traffic& t) { return std::to_string(t.up) + "/" + std::to_string(t.down); }

// A monitor of the scripted endpoint with short reconnect pauses, and what its listeners heard.
struct Watched {
  // The monitor gets its address through a callback and is allowed four retries, with the given
  // interval as the pause between attempts. The listeners keep a pointer to this object, so it has
  // to stay where it was built.
  explicit Watched(ScriptedWsServer& server, std::chrono::milliseconds interval = 50ms)
      : monitor(std::make_shared<TrafficMonitor>(
            [&server]() -> std::expected<std::string, std::string> {
              return traffic_url({server.address(), secret, 0});
            },
            TrafficMonitor::Settings{4, interval})) {
    for (const auto* who : {"first", "second"}) {
      monitor->add_traffic_listener([this, who](const records::Traffic& t) {
        // Values can arrive on another thread while the test polls values(), so both sides take
        // the lock.
        std::lock_guard lock(mutex);
        heard.push_back(std::string(who) + " " + text_of(t));
      });
    }
  }
  // Returns a copy made under the lock, so a test can walk through it while more values come in.
  std::vector<std::string> values() {
    std::lock_guard lock(mutex);
    return heard;
  }
  std::shared_ptr<TrafficMonitor> monitor;
  std::mutex mutex;
  std::vector<std::string> heard;
};

bool mentions_secret(const std::vector<std::string>& lines) {
  return std::any_of(lines.begin(), lines.end(), [](const auto& l) { return l.find(secret) != std::string::npos; });
}

TEST(Traffic, TextMessagesReachEveryListenerInOrder) {
  ScriptedWsServer server(support::LoopbackServer::Streams{[](std::size_t) {
    // Two valid messages with an unreadable text and a binary one between them, after which the
    // connection is held open. The unreadable text costs one log line and the binary message none;
    // neither ends the stream or reaches a listener.
    return StreamScript{
        false,
        {{true, R"({"up":10,"down":20})"}, {true, "not json"}, {false, "\x01"}, {true, R"({"up":1,"down":2})"}},
        StreamScript::End::hold};
  }});
  support::LogCapture log("app::clash::traffic");
  Watched watched(server);
  watched.monitor->watch_traffic(true);
  // The 0/0 of the start and two valid messages, each heard by two listeners, make six.
  ASSERT_TRUE(eventually([&] { return watched.values().size() >= 6; }));
  // The start's 0/0 and the first message may cross; each value reaches the listeners in their order.
  auto values = watched.values();
  const auto zero = std::find(values.begin(), values.end(), "first 0/0");
  ASSERT_NE(zero, values.end());
  ASSERT_EQ(*std::next(zero), "second 0/0");
  // Takes out the 0/0 pair wherever it landed, so the remaining four can be compared in a fixed
  // order.
  values.erase(zero, zero + 2);
  EXPECT_EQ(values, (std::vector<std::string>{"first 10/20", "second 10/20", "first 1/2", "second 1/2"}));
  EXPECT_EQ(text_of(watched.monitor->get_traffic()), "1/2");
  ASSERT_EQ(log.lines().size(), 1U);
  EXPECT_EQ(log.lines()[0].rfind("error Receive unknown text msg. ", 0), 0U) << log.lines()[0];
  EXPECT_EQ(server.targets(), std::vector<std::string>{"/traffic?token=" + secret});
  watched.monitor->watch_traffic(false);
}

TEST(Traffic, FailuresAreRetriedFourTimesInAStreamsLife) {
  struct Case {
    std::string name;
    StreamScript script;
    std::string error_start;
  };
  const std::vector<Case> cases{
      {"handshake refused", {true, {}, StreamScript::End::hold}, "error Connect websocket error. url: ws://"},
      // Connecting again does not give the stream its retries back.
      {"connection reset after a message",
       {false, {{true, R"({"up":3,"down":4})"}}, StreamScript::End::reset},
       "error Read from websocket error. url: ws://"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedWsServer server(support::LoopbackServer::Streams{[&c](std::size_t) { return c.script; }});
    support::LogCapture log("app::clash::traffic");
    Watched watched(server);
    watched.monitor->watch_traffic(true);
    // The error is logged only when the retries are used up, so waiting for this line waits for
    // every attempt.
    ASSERT_TRUE(eventually([&] { return log.lines().size() == 1; }));
    // Four times the 50 ms pause, long enough for a sixth attempt to show if there were one.
    std::this_thread::sleep_for(200ms);
    // The first connection and its four retries.
    EXPECT_EQ(server.targets().size(), 5U);
    ASSERT_EQ(log.lines().size(), 1U);
    EXPECT_EQ(log.lines()[0].rfind(c.error_start, 0), 0U) << log.lines()[0];
    // The logged address keeps the parameter but shows stars in place of its value.
    EXPECT_NE(log.lines()[0].find("token=******"), std::string::npos);
    EXPECT_FALSE(mentions_secret(log.lines()));
    // A stream that ends by failure sets the value back to 0/0, even where 3/4 had been received
    // before.
    EXPECT_EQ(watched.values().back(), "second 0/0");
    // The next start of the core opens a stream with its own retries.
    log.clear();
    // There is no stop in between: a stream that has given up does not block a new one, whose five
    // attempts bring the total to ten.
    watched.monitor->watch_traffic(true);
    ASSERT_TRUE(eventually([&] { return log.lines().size() == 1; }));
    EXPECT_EQ(server.targets().size(), 10U);
    watched.monitor->watch_traffic(false);
  }
}

TEST(Traffic, CloseHandshakeEndsTheStreamAndKeepsTheLastValue) {
  ScriptedWsServer server(support::LoopbackServer::Streams{[](std::size_t) {
    return StreamScript{false, {{true, R"({"up":5,"down":6})"}}, StreamScript::End::close};
  }});
  support::LogCapture log("app::clash::traffic");
  Watched watched(server);
  watched.monitor->watch_traffic(true);
  // The 0/0 of the start and the one message, each for two listeners.
  ASSERT_TRUE(eventually([&] { return watched.values().size() == 4; }));
  // Six pauses of 50 ms without another connection show that a regular close is not treated as a
  // failure to retry.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(server.targets().size(), 1U);
  EXPECT_EQ(watched.values().back(), "second 5/6");
  EXPECT_EQ(text_of(watched.monitor->get_traffic()), "5/6");
  EXPECT_TRUE(log.lines().empty());
  watched.monitor->watch_traffic(false);
  // The last value outlives the closed stream, and it is the stop that resets it.
  EXPECT_EQ(text_of(watched.monitor->get_traffic()), "0/0");
}

TEST(Traffic, DroppedStreamMakesNoMoreAttempts) {
  ScriptedWsServer server(support::LoopbackServer::Streams{[](std::size_t) {
    return StreamScript{true, {}, StreamScript::End::hold};
  }});
  support::LogCapture log("app::clash::traffic");
  // The longer pause leaves time to stop the monitor after the first refused attempt and before
  // the second.
  Watched watched(server, 300ms);
  watched.monitor->watch_traffic(true);
  ASSERT_TRUE(eventually([&] { return server.targets().size() == 1; }));
  watched.monitor->watch_traffic(false);
  // More than two pauses of 300 ms, so an attempt still pending after the stop would have reached
  // the server.
  std::this_thread::sleep_for(700ms);
  EXPECT_EQ(server.targets().size(), 1U);
  EXPECT_TRUE(log.lines().empty());
  // One 0/0 pair comes from the start and one from the stop.
  EXPECT_EQ(watched.values(), (std::vector<std::string>{"first 0/0", "second 0/0", "first 0/0", "second 0/0"}));
}

TEST(Traffic, UrlCarriesTheEncodedSecretAndMasksIt) {
  // A space in the token becomes %20 and a plus sign %2B, so the two cannot be confused when the
  // query is read.
  EXPECT_EQ(traffic_url({"127.0.0.1:9090", "a b+c", 0}), "ws://127.0.0.1:9090/traffic?token=a%20b%2Bc");
  // Masking ends at the next "&", so the parameters around the token stay readable.
  EXPECT_EQ(utils::websocket::mask_token("ws://h:1/traffic?x=1&token=abc&y=2"),
            "ws://h:1/traffic?x=1&token=******&y=2");
  EXPECT_EQ(utils::websocket::mask_token("ws://h:1/traffic?token=abc"), "ws://h:1/traffic?token=******");
}

}  // namespace
}  // namespace app::clash::traffic
