/*
 * Runs a loopback server that plays scripted HTTP replies or WebSocket frames to its clients. The
 * public class only forwards to Running, which owns the sockets, the threads and the records. Its
 * accept thread starts one thread per connection; serve reads one request there, records it, and
 * passes it either to answer, with the handler's reply, or to stream, with the script for that
 * upgrade. One mutex guards the state these threads share, and the caller's functions run outside
 * it. The destructor sets the stop flag, wakes whatever is blocked and then joins the threads.
 */
#include "support/loopback_server.h"

#include <algorithm>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <condition_variable>
#include <cstdio>
#include <list>
#include <mutex>
#include <thread>

#include "runtime/asio.h"

namespace app::support {

// Returns the first match; a missing header and one with an empty value both give an empty string.
std::string LoopbackServer::Request::header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (boost::beast::iequals(key, name)) return value;
  }
  return {};
}

// The listening socket, its threads and what they recorded.
class LoopbackServer::Running {
 public:
  Running(Handler handler, Streams streams) : handler_(std::move(handler)), streams_(std::move(streams)) { start(); }

  ~Running() {
    boost::system::error_code ignored;
    {
      std::lock_guard lock(mutex_);
      // Set under the lock that accept_loop takes before keeping a socket, so no socket can be
      // added after the loop below has passed.
      stopping_ = true;
      for (auto& socket : sockets_) socket.shutdown(Socket::shutdown_both, ignored);
    }
    stopped_.notify_all();
    // A blocked accept only returns for a connection: make one.
    Socket wake(context_);
    wake.connect({boost::asio::ip::make_address("127.0.0.1"), port_}, ignored);
    // The accept thread goes first: it is the one that adds to connection_threads_, so the list is
    // final when the next line walks it.
    accept_thread_.join();
    for (auto& thread : connection_threads_) thread.join();
    acceptor_.close(ignored);
  }

  // Needs no lock, because port_ is set before the accept thread starts and does not change
  // afterwards.
  std::uint16_t port() const { return port_; }

  void set_handler(Handler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
  }

  std::vector<Request> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  using Socket = boost::asio::ip::tcp::socket;
  using BeastRequest = boost::beast::http::request<boost::beast::http::string_body>;

  void start() {
    // These overloads throw on failure. The exception leaves the constructor before any thread
    // exists, so there is nothing to join.
    acceptor_.open(boost::asio::ip::tcp::v4());
    acceptor_.bind({boost::asio::ip::make_address("127.0.0.1"), 0});
    acceptor_.listen();
    port_ = acceptor_.local_endpoint().port();
    accept_thread_ = std::thread([this] { accept_loop(); });
  }

  void accept_loop() {
    for (;;) {
      Socket socket(context_);
      boost::system::error_code error;
      acceptor_.accept(socket, error);
      std::lock_guard lock(mutex_);
      if (error || stopping_) return;
      // The connection thread keeps a reference to this element, which a std::list leaves in place
      // as it grows.
      auto& kept = sockets_.emplace_back(std::move(socket));
      connection_threads_.emplace_back([this, &kept] { serve(kept); });
    }
  }

  // Waits until the server stops or limit passes; true when it stopped.
  bool wait_for_stop(std::chrono::milliseconds limit) {
    // The flag is checked before waiting, so a stop that was announced earlier still counts. The
    // lock is released during the wait, which lets other connections go on.
    std::unique_lock lock(mutex_);
    return stopped_.wait_for(lock, limit, [this] { return stopping_; });
  }

  void serve(Socket& socket) {
    namespace http = boost::beast::http;
    boost::beast::flat_buffer buffer;
    http::request_parser<http::string_body> parser;
    parser.body_limit(64 * 1024 * 1024);
    boost::system::error_code error;
    http::read(socket, buffer, parser, error);
    if (error) return;
    const BeastRequest& request = parser.get();
    Request received{std::string(request.method_string()), std::string(request.target()), {}, request.body()};
    for (const auto& field : request) received.headers.emplace_back(field.name_string(), field.value());
    // Without a stream script an upgrade request is treated as an ordinary one and goes to the
    // handler.
    const bool upgrade = streams_.next && boost::beast::websocket::is_upgrade(request);
    Handler handler;
    std::size_t upgrades_before = 0;
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(received);
      // The copy lets set_handler replace the handler while this request is still being answered
      // by the old one, and lets a handler call back into the server without a deadlock.
      handler = handler_;
      // The first upgrade gets 0, the second 1. Counting under the lock gives simultaneous
      // upgrades different numbers.
      if (upgrade) upgrades_before = upgrades_++;
    }
    if (upgrade) {
      stream(socket, request, streams_.next(upgrades_before));
    } else {
      answer(socket, handler ? handler(received) : Reply::of("", 204));
    }
  }

  void answer(Socket& socket, const Reply& reply) {
    // If the server stops during the delay, nothing is sent at all.
    if (reply.delay.count() > 0 && wait_for_stop(reply.delay)) return;
    boost::system::error_code error;
    const std::string& body = reply.shared_body != nullptr ? *reply.shared_body : reply.body;
    // 204 and 304 carry no body and declare no length.
    const bool bodiless = reply.status == 204 || reply.status == 304;
    const auto reason = boost::beast::http::obsolete_reason(static_cast<boost::beast::http::status>(reply.status));
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + std::string(reason) + "\r\n";
    head += "Connection: close\r\n";
    if (!bodiless && reply.length == Reply::Length::declared)
      head += "Content-Length: " + std::to_string(reply.declared_length.value_or(body.size())) + "\r\n";
    if (!bodiless && reply.length == Reply::Length::chunked) head += "Transfer-Encoding: chunked\r\n";
    for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
    head += "\r\n";
    boost::asio::write(socket, boost::asio::buffer(head), error);

    std::size_t limit = bodiless ? 0 : body.size();
    if (reply.drop_after) limit = std::min(limit, *reply.drop_after);
    // With a 10-byte body, declared length and stall_after 4, the head announces 10 bytes, 4 are
    // sent, and the client is left waiting for 6. If drop_after is set too, the smaller count
    // applies and the connection is still held.
    if (reply.stall_after) limit = std::min(limit, *reply.stall_after);
    constexpr std::size_t piece = 256 * 1024;
    for (std::size_t sent = 0; sent < limit && !error;) {
      const std::size_t size = std::min(piece, limit - sent);
      // For a chunked body of 300000 bytes the pieces are 262144 and 37856, announced as 40000 and
      // 93e0 in hex.
      if (reply.length == Reply::Length::chunked) {
        char size_line[32];
        const int n = std::snprintf(size_line, sizeof size_line, "%zx\r\n", size);
        boost::asio::write(socket, boost::asio::buffer(size_line, static_cast<std::size_t>(n)), error);
      }
      boost::asio::write(socket, boost::asio::buffer(body.data() + sent, size), error);
      if (reply.length == Reply::Length::chunked) boost::asio::write(socket, boost::asio::buffer("\r\n", 2), error);
      sent += size;
    }
    if (reply.stall_after) {
      // Hold the connection open and silent until the client gives up or the server ends.
      wait_for_stop(std::chrono::seconds(20));
    } else if (!bodiless && !reply.drop_after && reply.length == Reply::Length::chunked) {
      boost::asio::write(socket, boost::asio::buffer("0\r\n\r\n", 5), error);
    }
    socket.shutdown(Socket::shutdown_both, error);
  }

  void stream(Socket& socket, const BeastRequest& request, const Stream& script) {
    namespace http = boost::beast::http;
    namespace websocket = boost::beast::websocket;
    boost::system::error_code error;
    // Refused before the handshake, so the client gets a plain HTTP response instead of a
    // WebSocket connection.
    if (script.refuse) return answer(socket, Reply::of("", 503));
    // Wraps the socket by reference: it stays in sockets_, where the destructor can shut it down
    // to unblock a write.
    websocket::stream<Socket&> ws(socket);
    // The upgrade request was already read from the socket by serve, so it is handed over here
    // instead of being read again.
    ws.accept(request, error);
    if (error) return;
    for (const auto& frame : script.frames) {
      // Chooses between a text and a binary message for the write that follows.
      ws.text(frame.text);
      ws.write(boost::asio::buffer(frame.data), error);
      if (error) return;
    }
    switch (script.end) {
      case Stream::End::close: {
        // The closing handshake by hand: the stream's own closes the socket itself, outside the
        // lock. A final close frame with the normal code, then the peer's answer and its end.
        static constexpr unsigned char close_frame[] = {0x88, 0x02, 0x03, 0xe8};
        boost::asio::write(socket, boost::asio::buffer(close_frame), error);
        // Input is read only to be thrown away until an error ends the loop, be it the peer's end
        // of stream or the destructor's shutdown. Closing with unread input could reset the
        // connection and lose the close frame.
        char rest[512];
        while (!error) socket.read_some(boost::asio::buffer(rest), error);
        close_kept(socket, false);
        return;
      }
      case Stream::End::reset:
        close_kept(socket, true);
        return;
      case Stream::End::hold:
        wait_for_stop(std::chrono::minutes(10));
        return;
    }
  }

  // Closes a kept socket (at once, with a reset, when abort) under the lock the destructor shuts
  // the kept sockets down under: it must never meet a descriptor being closed, or one the system
  // already handed to someone else.
  void close_kept(Socket& socket, bool abort) {
    std::lock_guard lock(mutex_);
    boost::system::error_code ignored;
    // A zero linger time makes close discard unsent data, so the last frames may not reach the
    // peer.
    if (abort) socket.set_option(boost::asio::socket_base::linger(true, 0), ignored);
    socket.close(ignored);
  }

  Handler handler_;
  Streams streams_;
  boost::asio::io_context context_;
  boost::asio::ip::tcp::acceptor acceptor_{context_};
  std::uint16_t port_ = 0;
  std::thread accept_thread_;
  mutable std::mutex mutex_;
  std::condition_variable stopped_;
  bool stopping_ = false;
  // Counts refused upgrades as well, since it is raised before the script is asked for.
  std::size_t upgrades_ = 0;
  std::list<Socket> sockets_;
  std::vector<std::thread> connection_threads_;
  std::vector<Request> requests_;
};

LoopbackServer::LoopbackServer() : LoopbackServer(Handler{}) {}
LoopbackServer::LoopbackServer(Handler handler) : running_(std::make_unique<Running>(std::move(handler), Streams{})) {}
LoopbackServer::LoopbackServer(Streams streams) : running_(std::make_unique<Running>(Handler{}, std::move(streams))) {}
// Defined here because unique_ptr needs the complete Running type to delete it, and the header
// only declares it.
LoopbackServer::~LoopbackServer() = default;

std::uint16_t LoopbackServer::port() const { return running_->port(); }

void LoopbackServer::set_handler(Handler handler) { running_->set_handler(std::move(handler)); }

std::vector<LoopbackServer::Request> LoopbackServer::requests() const { return running_->requests(); }

// Lists targets in the order the requests were recorded, with repeats kept.
std::vector<std::string> LoopbackServer::targets() const {
  std::vector<std::string> seen;
  for (const auto& request : requests()) seen.push_back(request.target);
  return seen;
}

}  // namespace app::support
