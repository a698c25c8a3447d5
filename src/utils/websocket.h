#pragma once
// A small WebSocket client: one read task per connection, a token that keeps
// that task going, and delayed reconnects. Whoever owns the attempt counter
// and the token slot owns the stream: the client and its tasks only hold weak
// references, so dropping those two ends every task of the stream at its
// next step.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "runtime/asio.h"

namespace app::utils::websocket {

enum class MessageKind { text, binary, ping, pong, close };

struct Message {
  MessageKind kind;
  std::string data;
};

using AttemptCounter = std::atomic<std::uint64_t>;

// Without content: a read task goes on only while its token is alive.
struct ConnectionToken {};

// Holds the token of the stream's current connection.
struct TokenSlot {
  std::timed_mutex mutex;
  std::shared_ptr<ConnectionToken> token;
};

struct WebSocketClient {
  std::string url;
  std::function<void(const Message&)> on_message;
  std::weak_ptr<AttemptCounter> attempts;
  std::weak_ptr<TokenSlot> slot;
  std::uint64_t retry_limit = 4;
  std::chrono::milliseconds reconnect_interval{2500};
  // Receives every failure of a live connection.
  std::function<void(const WebSocketClient&, const std::string&)> on_failure;

  // Starts one connection: a new token in the slot, a new read task.
  static void connect(const WebSocketClient& client);
  // The read task of one connection.
  static runtime::Task<void> run(WebSocketClient client, std::weak_ptr<ConnectionToken> token);
  // Waits the reconnect interval, then connects again while the stream lives.
  static void reconnect(const WebSocketClient& client);
  // Hands a failure to on_failure while the connection is still the stream's current one.
  static void on_error(const WebSocketClient& client, const std::weak_ptr<ConnectionToken>& token,
                       const std::string& text);
};

// The url with the value of its "token" query parameter masked.
std::string mask_token(std::string_view url);

struct WsAddress {
  std::string host;
  std::string port;
  std::string target;  // path and query
};

// Reads a "ws://host[:port][/path][?query]" address.
std::expected<WsAddress, std::string> parse_ws_url(std::string_view url);

}  // namespace app::utils::websocket
