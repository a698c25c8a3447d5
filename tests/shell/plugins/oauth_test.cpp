/*
 * Tests the sign-in redirect at three levels: the pure check of an address, a plugin's listener
 * spoken to over real loopback HTTP, and the start command tied to the page that issued it. Each
 * start yields a port and a state. An address posted to /callback on that port is judged against
 * that state, and the outcome appears as an HTTP status and, unless refused, an emitted event.
 * Emitted events are collected under a mutex.
 */
#include <chrono>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <gtest/gtest.h>

#include "runtime/asio.h"
#include "shell/plugins/oauth.h"

namespace app::shell::plugins::oauth {
namespace {

namespace asio = runtime::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

TEST(OAuthRedirect, OnlyTheIssuedStateIsAccepted) {
  const std::string state = "0123456789abcdef0123456789abcdef";
  struct Case {
    std::string address;
    Verdict verdict;
  };
  const std::string base = "http://localhost:4711/";
  // The key is percent-decoded before it is compared, so st%61te is read as state. A wrong state
  // in the query is not made good by the right one in the fragment, while repeating the right one
  // does no harm. The port is compared as a whole, so 47110 doesn't pass for 4711. Text that is no
  // full address, or lacks the state, is refused; another origin, a raw space or a broken percent
  // escape makes the address invalid.
  for (const auto& c : std::vector<Case>{
           {base + "#access_token=t&state=" + state + "&expires_in=3599", Verdict::accepted},
           {"http://127.0.0.1:4711/#state=" + state, Verdict::accepted},
           {base + "?state=" + state + "&code=c", Verdict::accepted},
           {"http://localhost:4711#state=" + state, Verdict::accepted},
           {base + "#st%61te=" + state, Verdict::accepted},
           {base + "#access_token=t", Verdict::refused},
           {base + "#access_token=t&state=", Verdict::refused},
           {base + "#access_token=t&state=" + state.substr(1), Verdict::refused},
           {base + "#state=" + state + "x", Verdict::refused},
           {base + "?state=other#state=" + state, Verdict::refused},
           {base + "#state=" + state + "&state=" + state, Verdict::accepted},
           {"state=" + state, Verdict::refused},
           {"", Verdict::refused},
           {"http://localhost:4712/#state=" + state, Verdict::invalid_url},
           {"http://localhost:47110/#state=" + state, Verdict::invalid_url},
           {"http://evil.example/#state=" + state, Verdict::invalid_url},
           {"https://localhost:4711/#state=" + state, Verdict::invalid_url},
           {base + "#access token=t&state=" + state, Verdict::invalid_url},
           {base + "#access_token=%zz&state=" + state, Verdict::invalid_url},
       }) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(judge(c.address, state, 4711), c.verdict);
  }
  // Without its own rule an empty issued state would equal the empty one in the address.
  EXPECT_EQ(judge(base + "#state=", "", 4711), Verdict::refused) << "an empty issued state accepts nothing";
}

// Hides shell::Reply inside this namespace, which is why the command's reply further down is
// written with its qualifier.
struct Reply {
  unsigned status = 0;
  std::string body;
};

// One request to the listener, as the browser would send it.
Reply request(std::uint16_t port, http::verb method, std::string target, std::string body = {}) {
  asio::io_context io;
  beast::tcp_stream stream(io);
  stream.expires_after(std::chrono::seconds(5));
  stream.connect(tcp::endpoint(asio::ip::address_v4::loopback(), port));
  // The 11 is Beast's way of writing HTTP/1.1.
  http::request<http::string_body> req(method, target, 11);
  req.set(http::field::host, "localhost:" + std::to_string(port));
  req.body() = std::move(body);
  // Sets the Content-Length from the body, so it has to come after the body is in place and before
  // the write.
  req.prepare_payload();
  http::write(stream, req);
  beast::flat_buffer buffer;
  http::response<http::string_body> res;
  http::read(stream, buffer, res);
  return {res.result_int(), res.body()};
}

// Whether the port stops taking connections once a close has reached its listener.
bool closes(std::uint16_t port) {
  // The close may take effect some time after the call that asks for it, so the port is tried
  // again every 20 ms, up to 250 times, which is about 5 s.
  for (int attempt = 0; attempt < 250; ++attempt) {
    asio::io_context io;
    tcp::socket socket(io);
    beast::error_code error;
    // The overload with an error code reports a refused connection without throwing, and a refusal
    // is the result being waited for.
    socket.connect(tcp::endpoint(asio::ip::address_v4::loopback(), port), error);
    if (error) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

TEST(OAuthListener, ServesTheResponseOnlyForItsOwnRedirect) {
  std::mutex mutex;
  // Declared before the plugin, as is the mutex, so both are still there when the plugin and
  // whatever it runs are torn down.
  std::vector<std::pair<std::string, std::string>> emitted;
  Plugin plugin([&](PageGeneration::Number, std::string_view event, std::string_view payload) {
    std::lock_guard lock(mutex);
    emitted.emplace_back(event, payload);
  });
  auto started = plugin.start("<p>signed in</p>");
  ASSERT_TRUE(started.has_value()) << started.error();
  EXPECT_EQ(started->state.size(), 32u);
  auto second = plugin.start("<p>other</p>");
  ASSERT_TRUE(second.has_value());
  EXPECT_NE(second->state, started->state) << "every start issues its own state";
  const auto port = started->port;
  const auto own = "http://localhost:" + std::to_string(port) + "/";

  // A browser doesn't send the part behind # to a server. The first request therefore gets a page
  // whose script posts the full address to /callback.
  auto loader = request(port, http::verb::get, "/?x=1");
  EXPECT_EQ(loader.status, 200u);
  EXPECT_NE(loader.body.find("location.href"), std::string::npos) << "the page sends its full address back";

  // The state of the second sign-in is genuine but belongs to another listener, so this port
  // refuses it with 403.
  auto foreign = request(port, http::verb::post, "/callback", own + "#access_token=t&state=" + second->state);
  EXPECT_EQ(foreign.status, 403u);
  EXPECT_NE(foreign.body.find("not requested by Morvane"), std::string::npos);
  auto missing = request(port, http::verb::post, "/callback", own + "#access_token=t");
  EXPECT_EQ(missing.status, 403u);
  {
    std::lock_guard lock(mutex);
    EXPECT_TRUE(emitted.empty()) << "a refused redirect emits nothing";
  }

  const auto good = own + "#access_token=t&token_type=Bearer&state=" + started->state;
  auto accepted = request(port, http::verb::post, "/callback", good);
  EXPECT_EQ(accepted.status, 200u);
  EXPECT_EQ(accepted.body, "<p>signed in</p>");
  // The right state under a foreign port is answered with 400 and, unlike a refusal, is reported
  // through an event.
  auto odd = request(port, http::verb::post, "/callback", "http://localhost:1/#state=" + started->state);
  EXPECT_EQ(odd.status, 400u);
  {
    std::lock_guard lock(mutex);
    // Of the four posts only the accepted and the invalid one emit, in that order.
    ASSERT_EQ(emitted.size(), 2u);
    EXPECT_EQ(emitted[0], (std::pair<std::string, std::string>{"oauth://url", good}));
    EXPECT_EQ(emitted[1].first, "oauth://invalid-url");
  }

  ASSERT_TRUE(plugin.cancel(port).has_value());
  // The first cancel has already removed the listener, so the same port is unknown now, even if
  // its socket is still closing.
  EXPECT_EQ(plugin.cancel(port).error(), "no sign-in listener on port " + std::to_string(port));
  EXPECT_TRUE(closes(port));
}

TEST(OAuthListener, BelongsToThePageThatStartedIt) {
  auto pages = std::make_shared<PageGeneration>();
  // The first advance makes the current page number 1, the number expected with the first event.
  pages->advance(PageEnd::loaded_again);
  std::mutex mutex;
  std::vector<std::pair<PageGeneration::Number, std::string>> emitted;
  CommandTable table;
  register_commands(
      table,
      [&](PageGeneration::Number page, std::string_view event, std::string_view) {
        std::lock_guard lock(mutex);
        emitted.emplace_back(page, event);
      },
      pages);
  // Runs the start command as a page would. The answer has to arrive before run returns, otherwise
  // the helper throws; throwing ends the test early, where a made-up port would only confuse the
  // later checks.
  auto start = [&] {
    std::optional<CommandResult> started;
    JsonValue config = JsonValue::Object{};
    config.set("response", "<p>signed in</p>");
    JsonValue args = JsonValue::Object{};
    args.set("config", std::move(config));
    table.run("plugin:oauth|start", args, shell::Reply([&](CommandResult result) { started = std::move(result); }));
    if (!started || !*started) throw std::runtime_error(started ? started->error() : "no answer");
    const auto& answer = started->value();
    return std::pair{static_cast<std::uint16_t>(*answer.find("port")->as_unsigned()), *answer.find("state")->as_string()};
  };

  const auto [port, state] = start();
  const auto own = "http://localhost:" + std::to_string(port) + "/";
  EXPECT_EQ(request(port, http::verb::post, "/callback", own + "#state=" + state).status, 200u);
  {
    std::lock_guard lock(mutex);
    // The number comes from the page generation at the start of the sign-in, and the command
    // passes it on with the event.
    EXPECT_EQ(emitted, (std::vector<std::pair<PageGeneration::Number, std::string>>{{1, "oauth://url"}}))
        << "the redirect is addressed to the page that started the sign-in";
  }

  // The page is replaced: its sign-in is over, and the new page starts its own.
  const auto [second_port, second_state] = start();
  // Ending the page closes both listeners: the one whose redirect was already accepted and the one
  // still waiting.
  pages->advance(PageEnd::renderer_ended);
  EXPECT_TRUE(closes(port));
  EXPECT_TRUE(closes(second_port));
  const auto [third_port, third_state] = start();
  EXPECT_EQ(request(third_port, http::verb::post, "/callback",
                    "http://localhost:" + std::to_string(third_port) + "/#state=" + third_state)
                .status,
            200u);
  std::lock_guard lock(mutex);
  ASSERT_EQ(emitted.size(), 2u);
  // The third sign-in was started after the advance, so its event carries number 2.
  EXPECT_EQ(emitted[1], (std::pair<PageGeneration::Number, std::string>{2, "oauth://url"}));
}

}  // namespace
}  // namespace app::shell::plugins::oauth
