/*
 * Serves HTTP on a loopback port, answering with whatever a caller-supplied function returns and
 * recording what was asked. One thread accepts connections; for each it keeps the socket and
 * starts a thread that reads a single request, records it, calls the handler and writes the reply.
 * The mutex guards the stop flag, the kept sockets and the recorded requests, but is not held
 * while the handler runs, so several threads may enter the handler at once. Destruction wakes the
 * blocked threads and joins them before the members go.
 */
#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for transfer tests and benchmarks: each
// request (bodies chunked or not) is read with Beast and answered by the
// test's handler, whose reply can declare its length or not, stop sending
// halfway (stall) or drop the connection. Every connection is served on its
// own thread; all of them end when the server is destroyed.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "runtime/asio.h"

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace app::testing {

class LoopbackHttpServer {
 public:
  struct Received {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    std::string header(const std::string& name) const {
      for (const auto& [key, value] : headers) {
        if (boost::beast::iequals(key, name)) return value;
      }
      return {};
    }
  };

  struct Reply {
    enum class Length { declared, chunked, until_close };
    unsigned status = 200;
    std::string body;
    const std::string* shared_body = nullptr;  // served instead of body, for large bodies
    Length length = Length::declared;
    // Consulted only for Length::declared. With a 5-byte body and a value of 10, the head promises
    // 10 bytes, 5 follow, and the client sees the body cut short.
    std::optional<std::size_t> declared_length;  // a Content-Length other than the body's
    std::optional<std::size_t> drop_after;       // close after this many body bytes
    std::optional<std::size_t> stall_after;      // send this many body bytes, then nothing
    std::vector<std::pair<std::string, std::string>> headers;

    static Reply of(std::string text, unsigned code = 200) {
      Reply reply;
      reply.body = std::move(text);
      reply.status = code;
      return reply;
    }
    // Stores only the address of text, so the string must outlive the sending of the reply; a
    // temporary would be gone by the time serve reads it.
    static Reply sharing(const std::string& text) {
      Reply reply;
      reply.shared_body = &text;
      return reply;
    }
    static Reply redirect(std::string location) {
      Reply reply = of("", 302);
      reply.headers.emplace_back("Location", std::move(location));
      return reply;
    }
    Reply& with(Length how) {
      length = how;
      return *this;
    }
    Reply& dropping_after(std::size_t bytes) {
      drop_after = bytes;
      return *this;
    }
    Reply& stalling_after(std::size_t bytes) {
      stall_after = bytes;
      return *this;
    }
  };

  using Handler = std::function<Reply(const Received&)>;

  explicit LoopbackHttpServer(Handler handler)
      : handler_(std::move(handler)),
        acceptor_(context_, {boost::asio::ip::make_address("127.0.0.1"), 0}) {
    // Binding to port 0 lets the system pick a free port, so the real number is read back here.
    // The thread starts last, when the mutex and lists it uses already exist.
    port_ = acceptor_.local_endpoint().port();
    accept_thread_ = std::thread([this] { accept_loop(); });
  }

  ~LoopbackHttpServer() {
    boost::system::error_code ignored;
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      for (auto& socket : sockets_) socket.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
    }
    stopped_.notify_all();
    // A blocked accept only returns for a connection: make one.
    Socket wake(context_);
    wake.connect({boost::asio::ip::make_address("127.0.0.1"), port_}, ignored);
    // Once this thread has ended nothing adds to connection_threads_, so the loop below can walk
    // it without the lock. Joining under the lock would block threads that still need it.
    accept_thread_.join();
    for (auto& thread : connection_threads_) thread.join();
    acceptor_.close(ignored);
  }

  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  std::string url(const std::string& target = "/") const {
    return "http://127.0.0.1:" + std::to_string(port_) + target;
  }

  std::vector<Received> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  using Socket = boost::asio::ip::tcp::socket;

  void accept_loop() {
    for (;;) {
      Socket socket(context_);
      boost::system::error_code error;
      acceptor_.accept(socket, error);
      std::lock_guard lock(mutex_);
      if (error || stopping_) return;
      // A std::list keeps its elements in place as later sockets are added, so the reference
      // handed to the thread stays valid.
      auto& kept = sockets_.emplace_back(std::move(socket));
      connection_threads_.emplace_back([this, &kept] { serve(kept); });
    }
  }

  void serve(Socket& socket) {
    namespace http = boost::beast::http;
    boost::beast::flat_buffer buffer;
    http::request_parser<http::string_body> parser;
    parser.body_limit(64 * 1024 * 1024);
    boost::system::error_code error;
    http::read(socket, buffer, parser, error);
    // A failed read, such as a client that leaves early or a body over the limit set above, is
    // neither recorded nor answered.
    if (error) return;
    const auto& request = parser.get();
    Received received{std::string(request.method_string()), std::string(request.target()), {}, request.body()};
    for (const auto& field : request) received.headers.emplace_back(field.name_string(), field.value());
    {
      std::lock_guard lock(mutex_);
      // Recorded before the handler runs, so a client that has its reply finds the request in
      // requests().
      requests_.push_back(received);
    }
    const Reply reply = handler_(received);
    const std::string& body = reply.shared_body != nullptr ? *reply.shared_body : reply.body;

    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " Reply\r\nConnection: close\r\n";
    if (reply.length == Reply::Length::declared)
      head += "Content-Length: " + std::to_string(reply.declared_length.value_or(body.size())) + "\r\n";
    if (reply.length == Reply::Length::chunked) head += "Transfer-Encoding: chunked\r\n";
    for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
    head += "\r\n";
    boost::asio::write(socket, boost::asio::buffer(head), error);

    std::size_t limit = body.size();
    if (reply.drop_after) limit = std::min(limit, *reply.drop_after);
    if (reply.stall_after) limit = std::min(limit, *reply.stall_after);
    constexpr std::size_t piece = 256 * 1024;
    for (std::size_t sent = 0; sent < limit && !error;) {
      const std::size_t size = std::min(piece, limit - sent);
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
      std::unique_lock lock(mutex_);
      stopped_.wait_for(lock, std::chrono::seconds(20), [this] { return stopping_; });
    } else if (!reply.drop_after && reply.length == Reply::Length::chunked) {
      // The zero chunk marks a complete body; it is left out after drop_after so that the client
      // can tell the body was cut.
      boost::asio::write(socket, boost::asio::buffer("0\r\n\r\n", 5), error);
    }
    // This is what ends an until_close body. The descriptor stays open in sockets_ until the
    // server is destroyed.
    socket.shutdown(Socket::shutdown_both, error);
  }

  Handler handler_;
  // Used for synchronous calls only, so nothing runs it. It is declared before the acceptor and
  // the sockets so that it outlives them.
  boost::asio::io_context context_;
  boost::asio::ip::tcp::acceptor acceptor_;
  unsigned short port_ = 0;
  std::thread accept_thread_;
  mutable std::mutex mutex_;
  std::condition_variable stopped_;
  bool stopping_ = false;
  std::list<Socket> sockets_;
  std::vector<std::thread> connection_threads_;
  std::vector<Received> requests_;
};

}  // namespace app::testing
