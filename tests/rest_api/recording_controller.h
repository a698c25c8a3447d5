/*
 * Runs one accepting thread and one further thread per connection, all with blocking calls. The
 * accept loop hands each socket to serve, which reads a single request, stores it, asks the
 * current script for a reply, waits out the delay and writes the answer. One mutex guards the
 * script, the stored requests and the stopping flag. Shutdown sets that flag first, then wakes
 * delayed replies and the blocked accept, and only then joins the threads.
 */
#pragma once
// A loopback HTTP server standing in for a core's controller: it records
// every request and answers as the test scripts it (status, body, a delay).
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "runtime/asio.h"

namespace app::clash::testing {

struct RecordedRequest {
  std::string method;
  std::string target;
  std::string authorization;
  std::string content_type;
  std::string body;
};

struct ScriptedReply {
  unsigned status = 204;
  std::string body;
  std::chrono::milliseconds delay{0};
};

class RecordingController {
 public:
  using Script = std::function<ScriptedReply(const RecordedRequest&)>;

  explicit RecordingController(Script script = {}) : script_(std::move(script)) {
    namespace asio = runtime::asio;
    acceptor_.open(asio::ip::tcp::v4());
    acceptor_.set_option(asio::socket_base::reuse_address(true));
    // Port 0 lets the system pick a free port, which is read back below once the socket is bound.
    acceptor_.bind({asio::ip::make_address("127.0.0.1"), 0});
    acceptor_.listen();
    port_ = acceptor_.local_endpoint().port();
    accepting_ = std::thread([this] { accept_loop(); });
  }
  RecordingController(const RecordingController&) = delete;
  RecordingController& operator=(const RecordingController&) = delete;
  ~RecordingController() {
    {
      // Holding the mutex keeps a reply that is about to wait from missing the wake-up, and keeps
      // the accept loop from adding a thread after the flag is set.
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    // A blocking accept does not see the acceptor closed: one last connection wakes it.
    {
      boost::system::error_code ignored;
      runtime::asio::io_context io;
      runtime::asio::ip::tcp::socket waker(io);
      waker.connect({runtime::asio::ip::make_address("127.0.0.1"), port_}, ignored);
    }
    // Joined first: once the accept loop has ended, connections_ no longer changes and can be
    // walked without the lock.
    accepting_.join();
    for (auto& t : connections_) t.join();
  }

  std::uint16_t port() const { return port_; }
  std::string server() const { return "127.0.0.1:" + std::to_string(port_); }

  void set_script(Script script) {
    std::lock_guard lock(mutex_);
    script_ = std::move(script);
  }

  std::vector<RecordedRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  void accept_loop() {
    for (;;) {
      boost::system::error_code error;
      runtime::asio::ip::tcp::socket socket(io_);
      acceptor_.accept(socket, error);
      if (error) return;
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      connections_.emplace_back([this, s = std::move(socket)]() mutable { serve(std::move(s)); });
    }
  }

  void serve(runtime::asio::ip::tcp::socket socket) {
    namespace http = boost::beast::http;
    boost::beast::flat_buffer buffer;
    http::request<http::string_body> request;
    boost::system::error_code error;
    http::read(socket, buffer, request, error);
    if (error) return;
    RecordedRequest recorded{std::string(request.method_string()), std::string(request.target()),
                             std::string(request[http::field::authorization]),
                             std::string(request[http::field::content_type]), request.body()};
    Script script;
    {
      std::lock_guard lock(mutex_);
      // Stored before the reply is sent, so a client that has its answer will find the request in
      // requests().
      requests_.push_back(recorded);
      // The copy lets the script run without the lock, so it may call requests() or set_script()
      // itself. Scripts of parallel connections can overlap.
      script = script_;
    }
    const auto reply = script ? script(recorded) : ScriptedReply{};
    {
      std::unique_lock lock(mutex_);
      // True means the server is stopping, and the connection then closes without a reply. A zero
      // delay passes straight through.
      if (wake_.wait_for(lock, reply.delay, [this] { return stopping_; })) return;
    }
    http::response<http::string_body> response{static_cast<http::status>(reply.status), 11};
    // Responses with status 204 or 304 carry no body in HTTP, so a scripted one is left out.
    if (reply.status != 204 && reply.status != 304) response.body() = reply.body;
    response.prepare_payload();
    http::write(socket, response, error);
    socket.shutdown(runtime::asio::ip::tcp::socket::shutdown_both, error);
  }

  // Declared before the acceptor, which is built from it and must be destroyed first.
  runtime::asio::io_context io_;
  runtime::asio::ip::tcp::acceptor acceptor_{io_};
  std::uint16_t port_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  Script script_;
  std::vector<RecordedRequest> requests_;
  std::thread accepting_;
  std::vector<std::thread> connections_;
};

}  // namespace app::clash::testing
