#pragma once
// A scriptable server on 127.0.0.1 for the tests and benchmarks of every
// client: an HTTP/1.1 peer (a controller, a download or upload host, the page's
// fetch target) and a WebSocket peer (a core's traffic stream). Each request is
// read with Beast, recorded and answered as the test's handler says: a reply
// whose length is declared or not, that arrives late, stops halfway (stall) or
// is cut off (drop); an upgrade is refused or gets a scripted run of frames.
// Every connection is served on its own thread; all end when the server goes.
// Beast and Asio stay in loopback_server.cpp, compiled once for every suite.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace app::support {

class LoopbackServer {
 public:
  struct Request {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The first header of that name (any case), or empty.
    std::string header(const std::string& name) const;
  };

  struct Reply {
    enum class Length { declared, chunked, until_close };
    unsigned status = 200;
    std::string body;
    const std::string* shared_body = nullptr;  // served instead of body, for large bodies
    Length length = Length::declared;
    std::optional<std::size_t> declared_length;  // a Content-Length other than the body's
    std::optional<std::size_t> drop_after;       // close after this many body bytes
    std::optional<std::size_t> stall_after;      // send this many body bytes, then nothing
    std::chrono::milliseconds delay{0};          // before anything is sent
    std::vector<std::pair<std::string, std::string>> headers;

    static Reply of(std::string text, unsigned code = 200) {
      Reply reply;
      reply.body = std::move(text);
      reply.status = code;
      return reply;
    }
    static Reply sharing(const std::string& text) {
      Reply reply;
      reply.shared_body = &text;
      return reply;
    }
    static Reply redirect(std::string location) { return of("", 302).with_header("Location", std::move(location)); }
    Reply& with(Length how) {
      length = how;
      return *this;
    }
    Reply& with_header(std::string name, std::string value) {
      headers.emplace_back(std::move(name), std::move(value));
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
    Reply& after(std::chrono::milliseconds wait) {
      delay = wait;
      return *this;
    }
  };

  // The server's side of one WebSocket connection.
  struct Frame {
    bool text = true;
    std::string data;
  };
  struct Stream {
    bool refuse = false;  // answer the upgrade with 503
    std::vector<Frame> frames;
    enum class End { hold, close, reset } end = End::hold;
  };
  // Upgrades are answered by streams.next, told how many upgrades came before.
  struct Streams {
    std::function<Stream(std::size_t connection)> next;
  };

  using Handler = std::function<Reply(const Request&)>;

  // Without a handler every request gets "204 No Content".
  LoopbackServer();
  explicit LoopbackServer(Handler handler);
  explicit LoopbackServer(Streams streams);
  ~LoopbackServer();

  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  std::uint16_t port() const;
  std::string address() const { return "127.0.0.1:" + std::to_string(port()); }
  std::string url(const std::string& target = "/") const { return "http://" + address() + target; }

  void set_handler(Handler handler);
  std::vector<Request> requests() const;
  std::vector<std::string> targets() const;

 private:
  class Running;
  std::unique_ptr<Running> running_;
};

}  // namespace app::support
