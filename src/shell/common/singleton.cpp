/*
 * Asks a loopback port who holds it, and answers that question for the process that holds it. On
 * the asking side, check_singleton runs probe, which sends one HTTP request from a coroutine and
 * hands the outcome to probe_verdict. On the serving side, bind_port yields a listening acceptor,
 * run_server moves it into accept_loop, and that spawns one serve_connection per accepted socket.
 * The two sides must agree on exist_path and on the exact body "ok": the server writes them and
 * the verdict compares them.
 */
#include "shell/common/singleton.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "runtime/logger.h"
#include "runtime/pools.h"

namespace app::shell::singleton {
namespace {

namespace asio = runtime::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using runtime::Task;

spdlog::logger& log() { return runtime::logger_of<"app::core::server">(); }

tcp::endpoint loopback(std::uint16_t port) { return {asio::ip::make_address_v4("127.0.0.1"), port}; }

// The deadline is set once, so connect, write and read share it: with a limit of 5 s, a connect
// that takes 2 s leaves 3 s for the rest.
Task<ProbeOutcome> probe_task(std::uint16_t port, std::chrono::milliseconds limit) {
  beast::tcp_stream stream(co_await asio::this_coro::executor);
  stream.expires_after(limit);
  beast::error_code connect_error;
  co_await stream.async_connect(loopback(port), asio::redirect_error(asio::use_awaitable, connect_error));
  // Kept apart from other connect errors because probe_verdict counts it as success; a timeout
  // falls through to failed and stops the start-up.
  if (connect_error == asio::error::connection_refused) co_return ProbeOutcome{ProbeOutcome::Kind::refused, {}};
  if (connect_error) co_return ProbeOutcome{ProbeOutcome::Kind::failed, connect_error.message()};

  // Beast writes an HTTP version as major times ten plus minor, so 11 is HTTP/1.1.
  http::request<http::empty_body> request{http::verb::get, std::string(exist_path), 11};
  request.set(http::field::host, "127.0.0.1:" + std::to_string(port));
  beast::error_code write_error;
  co_await http::async_write(stream, request, asio::redirect_error(asio::use_awaitable, write_error));
  if (write_error) co_return ProbeOutcome{ProbeOutcome::Kind::failed, write_error.message()};

  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  // The port's holder may be a foreign program, so its answer is bounded: a longer body ends the
  // read with an error and gives failed.
  parser.body_limit(64 * 1024);
  beast::error_code read_error;
  co_await http::async_read(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, read_error));
  if (read_error) co_return ProbeOutcome{ProbeOutcome::Kind::failed, read_error.message()};
  co_return ProbeOutcome{ProbeOutcome::Kind::answered, parser.get().body()};
}

Task<void> serve_connection(tcp::socket socket, std::shared_ptr<std::function<void()>> on_exist) {
  beast::tcp_stream stream(std::move(socket));
  // Lives outside the loop because a read may already take in bytes of the next request on the
  // same connection.
  beast::flat_buffer buffer;
  for (;;) {
    // Renewed each round: ten seconds cover waiting for a request, reading it and writing its
    // answer, so an idle kept-alive connection ends too.
    stream.expires_after(std::chrono::seconds(10));
    // A Beast parser reads a single message, hence a new one for each request.
    http::request_parser<http::string_body> parser;
    parser.header_limit(16 * 1024);
    parser.body_limit(16 * 1024);
    beast::error_code read_error;
    co_await http::async_read(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, read_error));
    // The peer's close, the time limit and an oversized request all end here without an answer;
    // the stream's destructor closes the socket.
    if (read_error) co_return;
    const auto& request = parser.get();
    const std::string_view target(request.target().data(), request.target().size());
    // Without a '?' find gives npos and the whole target stays; "/singleton/exist?a=1" is cut to
    // "/singleton/exist".
    const auto path = target.substr(0, target.find('?'));

    http::response<http::string_body> response;
    response.version(request.version());
    response.keep_alive(request.keep_alive());
    if (path == exist_path) {
      // The window call only posts to the main thread, so the answer follows at once.
      runtime::run_guarded(*on_exist);
      response.result(http::status::ok);
      response.set(http::field::content_type, "text/plain; charset=utf-8");
      response.body() = "ok";
    } else {
      response.result(http::status::not_found);
    }
    // Must follow the body: it derives Content-Length from it, which tells a kept-alive client
    // where the answer ends, also for the empty 404.
    response.prepare_payload();
    beast::error_code write_error;
    co_await http::async_write(stream, response, asio::redirect_error(asio::use_awaitable, write_error));
    if (write_error || !response.keep_alive()) {
      beast::error_code ignored;
      stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
      co_return;
    }
  }
}

// Out of descriptors or kernel memory, accept fails at once for as long as the
// shortage lasts: the loop waits before the next try, longer each time up to
// a second, instead of spinning.
bool is_resource_shortage(const beast::error_code& error) {
  // no_descriptors is the limit of this process, too_many_files_open_in_system that of the whole
  // machine.
  return error == asio::error::no_descriptors || error == asio::error::no_buffer_space ||
         error == asio::error::no_memory || error == boost::system::errc::too_many_files_open_in_system;
}

// From 0 the lower bound gives 50 ms, then 100, 200, 400, 800, and 1000 from there on.
std::chrono::milliseconds next_pause(std::chrono::milliseconds pause) {
  return std::clamp(pause * 2, std::chrono::milliseconds(50), std::chrono::milliseconds(1000));
}

Task<void> accept_loop(tcp::acceptor acceptor, std::shared_ptr<std::function<void()>> on_exist) {
  std::chrono::milliseconds pause(0);
  asio::steady_timer timer(acceptor.get_executor());
  for (;;) {
    beast::error_code error;
    // Each connection on a strand of its own: its stream's time limit runs a handler of its own.
    const asio::any_io_executor strand = asio::make_strand(acceptor.get_executor());
    auto socket = co_await acceptor.async_accept(strand, asio::redirect_error(asio::use_awaitable, error));
    if (!error) {
      // The next shortage starts again from the shortest pause and is logged anew.
      pause = std::chrono::milliseconds(0);
      runtime::spawn(strand, serve_connection(std::move(socket), on_exist));
      continue;
    }
    // A peer that reset before its connection was taken costs nothing to skip.
    if (error == asio::error::connection_aborted) continue;
    // Other errors are taken as lasting. Leaving the coroutine destroys the acceptor, which closes
    // the port.
    if (!is_resource_shortage(error)) {
      log().error("server error: {}", error.message());
      co_return;
    }
    // A zero pause marks the first failure of a shortage, so a long one logs a single warning.
    if (pause == std::chrono::milliseconds(0)) log().warn("server paused: {}", error.message());
    pause = next_pause(pause);
    timer.expires_after(pause);
    beast::error_code ignored;
    co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
  }
}

}  // namespace

// An answer with another body than "ok" comes from a foreign program and lets the start-up go on.
std::expected<void, std::string> probe_verdict(const ProbeOutcome& outcome) {
  switch (outcome.kind) {
    case ProbeOutcome::Kind::refused:
      return {};
    case ProbeOutcome::Kind::failed:
      return std::unexpected(outcome.text);
    case ProbeOutcome::Kind::answered:
      if (outcome.text == "ok") return std::unexpected(std::string("app exists"));
      return {};
  }
  return {};
}

// Blocks the caller until the coroutine ends, so a call from a worker thread would hold up a
// thread the probe itself may need. An exception inside the coroutine comes out of get and becomes
// a failed outcome.
ProbeOutcome probe(std::uint16_t port, std::chrono::milliseconds limit) {
  try {
    // On a strand: the stream's time limit runs a handler of its own beside the probe's steps.
    auto future =
        asio::co_spawn(asio::make_strand(runtime::worker_executor()), probe_task(port, limit), asio::use_future);
    return future.get();
  } catch (...) {
    return {ProbeOutcome::Kind::failed, runtime::current_exception_text()};
  }
}

std::expected<void, std::string> check_singleton(std::uint16_t port) {
  const auto outcome = probe(port);
  auto verdict = probe_verdict(outcome);
  if (verdict && outcome.kind == ProbeOutcome::Kind::answered) log().error("failed to setup singleton listen server");
  return verdict;
}

// The first error skips the steps after it and is the one returned. Address reuse has to be set
// before bind to have an effect on it.
std::expected<tcp::acceptor, std::string> bind_port(std::uint16_t port) {
  tcp::acceptor acceptor(runtime::io());
  beast::error_code error;
  const auto endpoint = loopback(port);
  acceptor.open(endpoint.protocol(), error);
  if (!error) acceptor.set_option(tcp::acceptor::reuse_address(true), error);
  if (!error) acceptor.bind(endpoint, error);
  if (!error) acceptor.listen(asio::socket_base::max_listen_connections, error);
  if (error) return std::unexpected(error.message());
  return acceptor;
}

// Shared ownership keeps the callback alive for open connections even after accept_loop has ended.
void run_server(tcp::acceptor acceptor, std::function<void()> on_exist) {
  runtime::spawn(accept_loop(std::move(acceptor), std::make_shared<std::function<void()>>(std::move(on_exist))));
}

void run_server(std::uint16_t port, std::function<void()> on_exist) {
  auto acceptor = bind_port(port);
  if (!acceptor) {
    log().error("error binding to 127.0.0.1:{}: {}", port, acceptor.error());
    return;
  }
  run_server(std::move(*acceptor), std::move(on_exist));
}

}  // namespace app::shell::singleton
