/*
 * Serves WebSocket clients with blocking calls: one thread accepts, and each accepted connection
 * gets its own thread, which reads the upgrade request, asks the Script what to do and carries it
 * out. One mutex guards the stop flag, the recorded targets and the script call. Destruction sets
 * the flag, wakes the accept loop and the held connections, then joins their threads.
 */
#pragma once
// A loopback traffic endpoint: each connection follows its script (refuse
// the handshake, send frames, then close, reset or hold the connection).
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "runtime/asio.h"

namespace app::clash::testing {

struct Frame {
  bool text = true;
  std::string data;
};

struct StreamScript {
  bool refuse = false;
  std::vector<Frame> frames;
  enum class End { hold, close, reset } end = End::hold;
};

class ScriptedWsServer {
 public:
  using Script = std::function<StreamScript(std::size_t connection)>;
  explicit ScriptedWsServer(Script script) : script_(std::move(script)) {
    namespace asio = runtime::asio;
    acceptor_.open(asio::ip::tcp::v4());
    // Port 0 lets the system pick a free port, which address() reads back from the acceptor.
    acceptor_.bind({asio::ip::make_address("127.0.0.1"), 0});
    acceptor_.listen();
    // Started in the constructor body, when the members declared after accepting_ are built too.
    accepting_ = std::thread([this] { accept_loop(); });
  }
  ScriptedWsServer(const ScriptedWsServer&) = delete;
  ScriptedWsServer& operator=(const ScriptedWsServer&) = delete;
  ~ScriptedWsServer() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    boost::system::error_code ignored;
    runtime::asio::io_context io;
    runtime::asio::ip::tcp::socket waker(io);
    // accept() blocks, so a throwaway connection brings the loop round to see stopping_, which
    // must already be set.
    waker.connect(acceptor_.local_endpoint(), ignored);
    accepting_.join();
    // Once the accept thread is joined nothing adds to connections_, so no lock is needed; holding
    // it here would keep held connections from waking.
    for (auto& t : connections_) t.join();
  }

  std::string address() const { return "127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()); }
  std::vector<std::string> targets() const {
    std::lock_guard lock(mutex_);
    return targets_;
  }

 private:
  void accept_loop() {
    for (;;) {
      runtime::asio::ip::tcp::socket socket(io_);
      boost::system::error_code error;
      acceptor_.accept(socket, error);
      std::lock_guard lock(mutex_);
      if (error || stopping_) return;
      connections_.emplace_back([this, s = std::move(socket)]() mutable { serve(std::move(s)); });
    }
  }

  void serve(runtime::asio::ip::tcp::socket socket) {
    namespace http = boost::beast::http;
    namespace websocket = boost::beast::websocket;
    boost::system::error_code error;
    boost::beast::flat_buffer buffer;
    http::request<http::string_body> request;
    http::read(socket, buffer, request, error);
    if (error) return;
    StreamScript script;
    {
      std::lock_guard lock(mutex_);
      // The number counts the requests read so far, from 0, not the accepts. The script runs under
      // the lock, so its calls never overlap, and it must not call targets(), which takes the same
      // mutex.
      script = script_(targets_.size());
      // Recorded before any answer goes out, so a client that has its answer, even a refusal,
      // finds its target in targets().
      targets_.emplace_back(request.target());
    }
    if (script.refuse) {
      http::response<http::string_body> response{http::status::service_unavailable, 11};
      response.prepare_payload();
      http::write(socket, response, error);
      return;
    }
    websocket::stream<runtime::asio::ip::tcp::socket> ws(std::move(socket));
    ws.accept(request, error);
    if (error) return;
    for (const auto& frame : script.frames) {
      ws.text(frame.text);
      ws.write(runtime::asio::buffer(frame.data), error);
      if (error) return;
    }
    if (script.end == StreamScript::End::close) {
      ws.close(websocket::close_code::normal, error);
      boost::beast::flat_buffer rest;
      while (!error) ws.read(rest, error);
      return;
    }
    if (script.end == StreamScript::End::reset) {
      // A linger time of zero makes close() send a TCP reset instead of ending in order, so it
      // must be set first.
      ws.next_layer().set_option(runtime::asio::socket_base::linger(true, 0), error);
      ws.next_layer().close(error);
      return;
    }
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return stopping_; });
  }

  runtime::asio::io_context io_;
  runtime::asio::ip::tcp::acceptor acceptor_{io_};
  Script script_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::vector<std::string> targets_;
  std::thread accepting_;
  std::vector<std::thread> connections_;
};

}  // namespace app::clash::testing
