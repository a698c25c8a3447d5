/*
 * Runs HTTP listeners on the loopback address that catch a browser's sign-in redirect and pass its
 * full address to the page as an event. Starting one makes a random state, opens an acceptor on a
 * free port and spawns a loop that serves each connection. A GET is answered with a script that
 * posts the browser's address back, and that POST is judged against the state. Open acceptors are
 * kept by port under a mutex and closed on their own strands. An accepted redirect does not close
 * its listener; cancelling, a page change or the plugin's destruction does.
 */
#include "shell/plugins/oauth.h"

#include <array>
#include <chrono>

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include "runtime/logger.h"
#include "runtime/pools.h"
#include "runtime/timed_lock.h"

namespace app::shell::plugins::oauth {
namespace {

namespace asio = runtime::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using records::JsonValue;
using runtime::Task;

spdlog::logger& log() { return runtime::logger_of<"app::shell::plugins::oauth">(); }

constexpr std::string_view callback_path = "/callback";

// Served for every address of the listener: it sends the browser's full
// address (the fragment never reaches a server by itself) back to the
// listener and shows what the listener answers.
constexpr std::string_view loader_page =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>Morvane</title></head><body><script>"
    "fetch('/callback',{method:'POST',headers:{'Content-Type':'text/plain;charset=utf-8'},body:location.href})"
    ".then(function(r){return r.text();}).then(function(t){document.open();document.write(t);document.close();});"
    "</script></body></html>";

constexpr std::string_view refused_page =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>Morvane</title></head><body>"
    "<p>This sign-in reply was not requested by Morvane. Close this page and sign in again from the application.</p>"
    "</body></html>";

constexpr std::string_view invalid_page =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>Morvane</title></head><body>"
    "<p>The sign-in reply could not be read. Close this page and sign in again from the application.</p>"
    "</body></html>";

// Gives -1 for a character that is no hex digit; callers test for that before combining two digits
// into a byte.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Turns '+' into a space and %XX into its byte, and keeps an incomplete or malformed escape as
// plain text. For example "a%2Fb+c" becomes "a/b c", while "50%" and "%zz" stay unchanged.
std::string form_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%' && at + 2 < text.size() && hex_digit(text[at + 1]) >= 0 && hex_digit(text[at + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_digit(text[at + 1]) * 16 + hex_digit(text[at + 2])));
      // Together with the loop's own increment this moves past all three characters of the escape.
      at += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Splits at '&' and each pair at its first '='. For example "a=1&state=x&state" adds "x" and then
// an empty string: a bare state still counts as a value, so judge sees it and refuses.
void collect_states(std::string_view part, std::vector<std::string>& states) {
  while (!part.empty()) {
    const auto end = part.find('&');
    const auto pair = part.substr(0, end);
    const auto equals = pair.find('=');
    // The key is decoded before the comparison, so "st%61te=x" is found as a state too.
    if (form_decode(pair.substr(0, equals)) == "state")
      states.push_back(equals == std::string_view::npos ? std::string() : form_decode(pair.substr(equals + 1)));
    if (end == std::string_view::npos) break;
    part.remove_prefix(end + 1);
  }
}

// CRYPTO_memcmp takes the same time wherever the bytes differ, so timing does not tell how much of
// a guess matched. The sizes must be compared first because it reads the same number of bytes from
// both sides.
bool same_secret(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// An address of this listener: http, host localhost or 127.0.0.1, its port,
// no blanks or control characters, well-formed escapes.
bool is_listener_address(std::string_view address, std::uint16_t port) {
  for (const char c : address) {
    // Where char is signed, bytes from 0x80 up would be negative without the cast and be refused
    // as control characters.
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;
  }
  for (std::size_t at = 0; at < address.size(); ++at) {
    if (address[at] == '%' &&
        (at + 2 >= address.size() || hex_digit(address[at + 1]) < 0 || hex_digit(address[at + 2]) < 0))
      return false;
  }
  const auto port_text = ":" + std::to_string(port);
  for (const std::string_view host : {"localhost", "127.0.0.1"}) {
    const auto origin = "http://" + std::string(host) + port_text;
    if (address.starts_with(origin)) {
      const auto rest = address.substr(origin.size());
      if (rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#') return true;
    }
  }
  return false;
}

// Writes 16 random bytes as 32 hex characters, high half first, so the byte 0x0a becomes "0a". An
// empty string means the random source failed, and start then gives up before opening anything.
std::string new_state() {
  std::array<unsigned char, 16> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) return {};
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  for (const auto byte : bytes) {
    text.push_back(digits[byte >> 4]);
    text.push_back(digits[byte & 0x0f]);
  }
  return text;
}

}  // namespace

// The fragment is cut off before the search for '?', so a question mark after '#' does not start a
// query. "/callback?state=a#state=b" yields "a" and "b", query values first.
std::vector<std::string> state_values(std::string_view address) {
  std::vector<std::string> states;
  const auto hash = address.find('#');
  const auto before_fragment = address.substr(0, hash);
  if (const auto question = before_fragment.find('?'); question != std::string_view::npos)
    collect_states(before_fragment.substr(question + 1), states);
  if (hash != std::string_view::npos) collect_states(address.substr(hash + 1), states);
  return states;
}

// The state is checked before the address, so a reply without the right state is refused whatever
// its form and leads to no event. Every value carried must match: two equal copies pass, while one
// differing value among them is enough to refuse. An empty expected state refuses everything.
Verdict judge(std::string_view address, std::string_view state, std::uint16_t port) {
  const auto states = state_values(address);
  if (state.empty() || states.empty()) return Verdict::refused;
  for (const auto& carried : states) {
    if (!same_secret(carried, state)) return Verdict::refused;
  }
  return is_listener_address(address, port) ? Verdict::accepted : Verdict::invalid_url;
}

namespace {

// What the accept loop and its connections need, held apart from the Plugin so they can outlive
// it. It is const once shared, which lets several connections read it without a lock.
struct Shared {
  std::uint16_t port;
  std::string state;
  std::string response;
  Emit emit;
  PageGeneration::Number page;  // the page that started the sign-in
};

http::response<http::string_body> respond(const Shared& listener, const http::request<http::string_body>& request) {
  const std::string_view target(request.target().data(), request.target().size());
  // The query is left out of the comparison, so a POST to "/callback?x=1" is judged as well.
  const auto path = target.substr(0, target.find('?'));
  auto make = [&](http::status status, std::string_view body) {
    http::response<http::string_body> response;
    response.version(request.version());
    // One connection carries one request: serve reads once, answers and shuts the socket down.
    response.keep_alive(false);
    response.result(status);
    response.set(http::field::content_type, "text/html; charset=utf-8");
    response.set(http::field::cache_control, "no-store");
    response.set("Referrer-Policy", "no-referrer");
    response.body() = std::string(body);
    response.prepare_payload();
    return response;
  };
  if (request.method() == http::verb::post && path == callback_path) {
    const auto& address = request.body();
    switch (judge(address, listener.state, listener.port)) {
      case Verdict::accepted:
        // The event is handed over before the answer is written, so a browser that drops the
        // connection does not cost the page its redirect.
        listener.emit(listener.page, url_event, address);
        return make(http::status::ok, listener.response);
      case Verdict::invalid_url:
        listener.emit(listener.page, invalid_url_event, "");
        return make(http::status::bad_request, invalid_page);
      case Verdict::refused:
        log().warn("a redirect without this listener's state was refused");
        return make(http::status::forbidden, refused_page);
    }
  }
  // A GET is not judged, even if its query holds a state. The verdict waits for the script's POST,
  // whose body also includes the fragment.
  if (request.method() == http::verb::get) return make(http::status::ok, loader_page);
  return make(http::status::method_not_allowed, refused_page);
}

Task<void> serve(tcp::socket socket, std::shared_ptr<const Shared> listener) {
  beast::tcp_stream stream(std::move(socket));
  beast::flat_buffer buffer;
  // Set once and not renewed, so the read and the write share these 10 seconds, and a silent
  // client cannot hold the connection open.
  stream.expires_after(std::chrono::seconds(10));
  http::request_parser<http::string_body> parser;
  // A header over 16 KiB or a body over 64 KiB makes the read fail; the coroutine then ends and
  // the socket closes without an answer.
  parser.header_limit(16 * 1024);
  parser.body_limit(64 * 1024);
  beast::error_code read_error;
  co_await http::async_read(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, read_error));
  if (read_error) co_return;
  auto response = respond(*listener, parser.get());
  beast::error_code write_error;
  co_await http::async_write(stream, response, asio::redirect_error(asio::use_awaitable, write_error));
  beast::error_code ignored;
  stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
}

Task<void> accept_loop(std::shared_ptr<tcp::acceptor> acceptor, std::shared_ptr<const Shared> listener) {
  for (;;) {
    beast::error_code error;
    auto socket = co_await acceptor->async_accept(asio::redirect_error(asio::use_awaitable, error));
    // Closing the acceptor ends a waiting accept with operation_aborted. The is_open test covers a
    // close that ran after an accept had already completed but before this coroutine resumed.
    if (error == asio::error::operation_aborted || !acceptor->is_open()) co_return;
    if (error) {
      // A client that gave up or a shortage of descriptors does not end the listener; other errors
      // do.
      if (error == asio::error::connection_aborted || error == asio::error::no_descriptors) continue;
      log().error("oauth listener error: {}", error.message());
      co_return;
    }
    // Each connection gets its own task, so a slow browser does not delay the next accept.
    runtime::spawn(serve(std::move(socket), listener));
  }
}

// Only posts the close, so callers return before the port is released. The captured pointer keeps
// the acceptor alive until then, even when the map entry is already gone.
void close_on_its_strand(const std::shared_ptr<tcp::acceptor>& acceptor) {
  asio::post(acceptor->get_executor(), [acceptor] {
    beast::error_code ignored;
    acceptor->close(ignored);
  });
}

}  // namespace

Plugin::Plugin(Emit emit, std::shared_ptr<const PageGeneration> pages) : emit_(std::move(emit)), pages_(std::move(pages)) {}

Plugin::~Plugin() {
  // The accept loops hold their acceptor themselves and would go on listening after the plugin is
  // gone, so each is told to close. No lock is taken: nothing else may be using the plugin by now.
  for (auto& [port, acceptor] : listeners_) close_on_its_strand(acceptor);
}

void Plugin::close_all() {
  std::map<std::uint16_t, std::shared_ptr<tcp::acceptor>> closing;
  {
    auto guard = runtime::lock_within(mutex_, "oauth listeners");
    if (!guard) {
      log().error("{}", guard.error());
      return;
    }
    // Emptying the map by a swap keeps the lock short, and the closes are posted after it is
    // released.
    closing.swap(listeners_);
  }
  for (auto& [port, acceptor] : closing) close_on_its_strand(acceptor);
  if (!closing.empty()) log().info("closed {} sign-in listeners of a page that was replaced", closing.size());
}

std::expected<Started, std::string> Plugin::start(std::string response) {
  auto state = new_state();
  if (state.empty()) return std::unexpected(std::string("failed to make the sign-in state"));
  beast::error_code error;
  // The acceptor lives on its own strand: the accept loop and a cancel from
  // the page's thread never touch it at once.
  auto acceptor = std::make_shared<tcp::acceptor>(asio::make_strand(runtime::io()));
  // Port 0 lets the system pick a free port, which is read back below once the socket is bound.
  const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), 0);
  acceptor->open(endpoint.protocol(), error);
  // Each step runs only if the ones before it succeeded, so error still holds the first failure
  // when it is reported. Leaving early destroys the acceptor, which closes its socket.
  if (!error) acceptor->bind(endpoint, error);
  if (!error) acceptor->listen(asio::socket_base::max_listen_connections, error);
  std::uint16_t port = 0;
  if (!error) port = acceptor->local_endpoint(error).port();
  if (error) return std::unexpected("failed to open the sign-in listener: " + error.message());

  {
    auto guard = runtime::lock_within(mutex_, "oauth listeners");
    if (!guard) return std::unexpected(guard.error());
    // Registered before the loop starts and before the caller learns the port, so a cancel with
    // that port can find it.
    listeners_[port] = acceptor;
  }
  // The page number is fixed here, so a redirect that arrives later is still addressed to the page
  // that began the sign-in.
  const auto page = pages_ ? pages_->current() : PageGeneration::Number{0};
  // The state is copied here because the original is moved into the result below.
  auto shared = std::make_shared<const Shared>(Shared{port, state, std::move(response), emit_, page});
  asio::co_spawn(acceptor->get_executor(), accept_loop(acceptor, std::move(shared)), asio::detached);
  return Started{port, std::move(state)};
}

std::expected<void, std::string> Plugin::cancel(std::uint16_t port) {
  std::shared_ptr<tcp::acceptor> acceptor;
  {
    auto guard = runtime::lock_within(mutex_, "oauth listeners");
    if (!guard) return std::unexpected(guard.error());
    auto found = listeners_.find(port);
    if (found == listeners_.end()) return std::unexpected("no sign-in listener on port " + std::to_string(port));
    acceptor = std::move(found->second);
    // The entry goes away under the lock, so a second cancel of the same port gets the "no sign-in
    // listener" error.
    listeners_.erase(found);
  }
  close_on_its_strand(acceptor);
  return {};
}

namespace {

struct StartConfig {
  std::string response;  // the page shown to the browser once the redirect arrived
};
constexpr auto describe(const StartConfig*) {
  return records::record("oauth config", records::Absent::skip, records::field("response", &StartConfig::response));
}

struct StartArguments {
  StartConfig config;
};
constexpr auto describe(const StartArguments*) {
  return records::record("oauth start arguments", records::Absent::skip,
                         records::field("config", &StartArguments::config));
}

struct CancelArguments {
  std::uint16_t port = 0;
};
constexpr auto describe(const CancelArguments*) {
  return records::record("oauth cancel arguments", records::Absent::skip,
                         records::field("port", &CancelArguments::port));
}

}  // namespace

void register_commands(CommandTable& table, Emit emit, std::shared_ptr<PageGeneration> pages) {
  // The two command handlers own the plugin together, so it lives as long as either of them does.
  auto plugin = std::make_shared<Plugin>(std::move(emit), pages);
  if (pages) {
    // A weak pointer keeps this callback from extending the plugin's life; after the plugin is
    // gone the callback does nothing. Neither the page number nor the reason for the change
    // matters here.
    auto added = pages->on_advance([weak = std::weak_ptr<Plugin>(plugin)](PageGeneration::Number, PageEnd) {
      if (auto alive = weak.lock()) alive->close_all();
    });
    if (!added) log().error("{}", added.error());
  }
  table.add("plugin:oauth|start", [plugin](const JsonValue& args, Reply reply) {
    auto arguments = read_arguments<StartArguments>(args, "plugin:oauth|start");
    if (!arguments) return reply(std::unexpected(arguments.error()));
    auto started = plugin->start(std::move(arguments->config.response));
    if (!started) return reply(std::unexpected(started.error()));
    JsonValue result(JsonValue::Object{});
    result.set("port", JsonValue(static_cast<std::uint64_t>(started->port)));
    result.set("state", JsonValue(std::move(started->state)));
    reply(std::move(result));
  });
  table.add("plugin:oauth|cancel", [plugin](const JsonValue& args, Reply reply) {
    auto arguments = read_arguments<CancelArguments>(args, "plugin:oauth|cancel");
    if (!arguments) return reply(std::unexpected(arguments.error()));
    auto cancelled = plugin->cancel(arguments->port);
    if (!cancelled) return reply(std::unexpected(cancelled.error()));
    // A successful cancel has nothing to report, so the page gets null.
    reply(JsonValue(nullptr));
  });
}

}  // namespace app::shell::plugins::oauth
