#include "utils/websocket.h"

#include <boost/asio/redirect_error.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "runtime/logger.h"
#include "runtime/pools.h"
#include "runtime/timed_lock.h"

namespace app::utils::websocket {
namespace {

namespace asio = runtime::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

constexpr std::string_view token_mask = "******";

spdlog::logger& log() { return runtime::logger_of<"app::utils::websocket">(); }

}  // namespace

// Walks the query parameter by parameter, so the name must be exactly "token":
// "?mytoken=a&token=b#x" becomes "?mytoken=a&token=******#x". An empty value is masked too, and a
// url without a query comes back unchanged.
std::string mask_token(std::string_view url) {
  std::string out(url);
  const auto query = out.find('?');
  if (query == std::string::npos) return out;
  std::size_t start = query + 1;
  while (start <= out.size()) {
    auto end = out.find_first_of("&#", start);
    if (end == std::string::npos) end = out.size();
    if (out.compare(start, 6, "token=") == 0 && start + 6 <= end) {
      out.replace(start + 6, end - start - 6, token_mask);
      // The replacement can change the string's length, so end moves to just behind the mask
      // before the walk goes on.
      end = start + 6 + token_mask.size();
    }
    if (end >= out.size() || out[end] == '#') break;
    start = end + 1;
  }
  return out;
}

std::expected<WsAddress, std::string> parse_ws_url(std::string_view url) {
  constexpr std::string_view scheme = "ws://";
  if (url.substr(0, scheme.size()) != scheme) return std::unexpected(std::string("the scheme is not ws"));
  auto rest = url.substr(scheme.size());
  const auto authority_end = rest.find_first_of("/?#");
  auto authority = rest.substr(0, authority_end);
  std::string target(authority_end == std::string_view::npos ? "" : rest.substr(authority_end));
  if (const auto hash = target.find('#'); hash != std::string::npos) target.resize(hash);
  if (target.empty() || target.front() != '/') target.insert(target.begin(), '/');
  if (authority.find('@') != std::string_view::npos) return std::unexpected(std::string("credentials are not supported"));
  WsAddress address;
  if (!authority.empty() && authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return std::unexpected(std::string("invalid IPv6 address"));
    address.host = std::string(authority.substr(1, close - 1));
    authority.remove_prefix(close + 1);
    if (!authority.empty() && authority.front() != ':') return std::unexpected(std::string("invalid port number"));
    address.port = authority.empty() ? "80" : std::string(authority.substr(1));
  } else {
    // Splits at the first colon, so an IPv6 address without brackets is refused: "::1" leaves an
    // empty host.
    const auto colon = authority.find(':');
    address.host = std::string(authority.substr(0, colon));
    address.port = colon == std::string_view::npos ? "80" : std::string(authority.substr(colon + 1));
  }
  if (address.host.empty()) return std::unexpected(std::string("empty host"));
  // At most five digits reach stoul, so it cannot throw; 99999 is then refused by the range check.
  const bool digits = !address.port.empty() && address.port.size() <= 5 &&
                      address.port.find_first_not_of("0123456789") == std::string::npos;
  if (!digits || std::stoul(address.port) > 65535) return std::unexpected(std::string("invalid port number"));
  address.target = std::move(target);
  return address;
}

void WebSocketClient::connect(const WebSocketClient& client) {
  const auto slot = client.slot.lock();
  if (!slot) return;
  // Without the lock nothing is started and the slot keeps its token, so a running connection goes
  // on.
  auto guard = runtime::lock_within(slot->mutex, "the websocket connection slot");
  if (!guard) {
    log().error("{}", guard.error());
    return;
  }
  auto token = std::make_shared<ConnectionToken>();
  runtime::spawn(run(client, token));
  slot->token = std::move(token);  // the previous connection's task ends at its next step
}

// Both parameters are taken by value because the coroutine outlives the call in connect;
// references could dangle after a suspension.
runtime::Task<void> WebSocketClient::run(WebSocketClient client, std::weak_ptr<ConnectionToken> token) {
  if (token.expired()) co_return;
  const auto masked = mask_token(client.url);
  auto address = parse_ws_url(client.url);
  if (!address) {
    on_error(client, token, "Parse url error. url: " + masked + ", err: " + address.error());
    co_return;
  }
  auto executor = co_await asio::this_coro::executor;
  // One error code serves all network steps: redirect_error stores each outcome here instead of
  // throwing, and a failed step makes the later ones be skipped.
  boost::system::error_code error;
  tcp::resolver resolver(executor);
  beast::websocket::stream<beast::tcp_stream> stream(executor);
  const auto endpoints =
      co_await resolver.async_resolve(address->host, address->port, asio::redirect_error(asio::use_awaitable, error));
  if (!error) {
    co_await beast::get_lowest_layer(stream).async_connect(endpoints, asio::redirect_error(asio::use_awaitable, error));
  }
  if (!error) {
    co_await stream.async_handshake(address->host + ":" + address->port, address->target,
                                    asio::redirect_error(asio::use_awaitable, error));
  }
  if (error) {
    on_error(client, token, "Connect websocket error. url: " + masked + ", err: " + error.message());
    co_return;
  }
  // Control frames are answered by the stream itself; the callback hears of them too.
  stream.control_callback([&client, &token](beast::websocket::frame_type kind, beast::string_view payload) {
    // Runs during async_read. The captured references stay valid because client and token live in
    // the coroutine frame longer than the stream.
    if (token.expired() || !client.on_message) return;
    const auto message_kind = kind == beast::websocket::frame_type::ping   ? MessageKind::ping
                              : kind == beast::websocket::frame_type::pong ? MessageKind::pong
                                                                           : MessageKind::close;
    client.on_message({message_kind, std::string(payload)});
  });
  beast::flat_buffer buffer;
  for (;;) {
    if (token.expired()) co_return;  // the stream dropped this connection; closing the socket is enough
    // async_read appends to the buffer, so without this a message would begin with the bytes of
    // the one before.
    buffer.clear();
    co_await stream.async_read(buffer, asio::redirect_error(asio::use_awaitable, error));
    if (error == beast::websocket::error::closed) co_return;
    if (error) {
      on_error(client, token, "Read from websocket error. url: " + masked + ", err: " + error.message());
      co_return;
    }
    // The token may have gone during the wait; a message that arrives after that is dropped.
    if (token.expired()) co_return;
    if (client.on_message) {
      client.on_message({stream.got_text() ? MessageKind::text : MessageKind::binary,
                         beast::buffers_to_string(buffer.data())});
    }
  }
}

void WebSocketClient::reconnect(const WebSocketClient& client) {
  auto timer = std::make_shared<asio::steady_timer>(runtime::io(), client.reconnect_interval);
  // The handler shares ownership of the timer; without that the timer would be destroyed on
  // return, which cancels the wait.
  timer->async_wait([timer, client](const boost::system::error_code& error) {
    if (error || client.attempts.expired()) return;
    runtime::run_guarded([&client] { connect(client); });
  });
}

void WebSocketClient::on_error(const WebSocketClient& client, const std::weak_ptr<ConnectionToken>& token,
                               const std::string& text) {
  // A replaced connection fails silently, so its late errors are not taken for those of its
  // successor.
  if (token.expired() || !client.on_failure) return;
  client.on_failure(client, text);
}

}  // namespace app::utils::websocket
