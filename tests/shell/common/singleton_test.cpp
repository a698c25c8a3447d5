// The single-instance guard over real loopback sockets: what the probe makes
// of each kind of holder, and what the route answers.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "shell/common/singleton.h"

namespace app::shell::singleton {
namespace {

// A listening socket on 127.0.0.1 with a system-chosen port.
struct Listener {
  int fd = -1;
  std::uint16_t port = 0;
  Listener() {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    EXPECT_EQ(::listen(fd, 4), 0);
    socklen_t length = sizeof(address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
  }
  ~Listener() {
    if (fd >= 0) ::close(fd);
  }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
};

// Serves one connection: reads the request head, then sends answer (if any) and closes.
std::thread serve_once(const Listener& listener, std::optional<std::string> answer) {
  return std::thread([fd = listener.fd, answer] {
    const int connection = ::accept(fd, nullptr, nullptr);
    if (connection < 0) return;
    std::string request;
    char buffer[1024];
    while (request.find("\r\n\r\n") == std::string::npos) {
      const auto got = ::read(connection, buffer, sizeof(buffer));
      if (got <= 0) break;
      request.append(buffer, static_cast<std::size_t>(got));
    }
    if (answer) (void)!::write(connection, answer->data(), answer->size());
    ::close(connection);
  });
}

std::string http_answer(int status, const std::string& body) {
  return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

TEST(SingletonProbe, OnlyAnExactOkOrABrokenExchangeMeansAnInstanceRuns) {
  struct Case {
    std::string name;
    std::optional<std::string> answer;  // none: accept, then close without a word
    bool instance_runs;
  };
  for (const auto& c : std::vector<Case>{
           {"ok", http_answer(200, "ok"), true},
           {"404 with ok", http_answer(404, "ok"), true},
           {"500 with ok", http_answer(500, "ok"), true},
           {"OK", http_answer(200, "OK"), false},
           {"ok and a line end", http_answer(200, "ok\n"), false},
           {"blank and ok", http_answer(200, " ok"), false},
           {"empty body", http_answer(200, ""), false},
           {"accept then close", std::nullopt, true},
           {"not HTTP", std::string("SSH-2.0-OpenSSH\r\n"), true},
       }) {
    SCOPED_TRACE(c.name);
    Listener listener;
    auto server = serve_once(listener, c.answer);
    const auto outcome = probe(listener.port, std::chrono::seconds(5));
    server.join();
    EXPECT_EQ(!probe_verdict(outcome).has_value(), c.instance_runs);
  }
}

TEST(SingletonProbe, RefusedConnectionMeansNobodyListens) {
  std::uint16_t port = 0;
  {
    Listener closed;
    port = closed.port;
  }
  const auto outcome = probe(port, std::chrono::seconds(5));
  EXPECT_EQ(outcome.kind, ProbeOutcome::Kind::refused);
  EXPECT_TRUE(probe_verdict(outcome));
}

TEST(SingletonProbe, SilentHolderIsGivenUpOnAsARunningInstance) {
  Listener listener;  // accepts into its backlog, never answers
  const auto outcome = probe(listener.port, std::chrono::milliseconds(300));
  EXPECT_EQ(outcome.kind, ProbeOutcome::Kind::failed);
  EXPECT_FALSE(probe_verdict(outcome));
}

// Sends raw request text and reads until the server closes or the answer is complete.
std::string raw_exchange(std::uint16_t port, const std::string& request) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  timeval limit{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    ::close(fd);
    return "connect failed";
  }
  (void)!::write(fd, request.data(), request.size());
  std::string answer;
  char buffer[1024];
  for (;;) {
    const auto got = ::read(fd, buffer, sizeof(buffer));
    if (got <= 0) break;
    answer.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return answer;
}

TEST(SingletonServer, RouteShowsTheWindowAndAnswersOkForAnyMethodAndQuery) {
  auto acceptor = bind_port(0);
  ASSERT_TRUE(acceptor) << acceptor.error();
  const auto port = acceptor->local_endpoint().port();
  std::atomic<int> shown = 0;
  run_server(std::move(*acceptor), [&shown] { ++shown; });

  struct Case {
    std::string request_line;
    bool served;
  };
  int expected_shown = 0;
  for (const auto& c : std::vector<Case>{
           {"GET /singleton/exist HTTP/1.1", true},
           {"POST /singleton/exist HTTP/1.1", true},
           {"GET /singleton/exist?from=second HTTP/1.1", true},
           {"GET /singleton HTTP/1.1", false},
           {"GET /singleton/exist/more HTTP/1.1", false},
           {"GET /singleton/existing HTTP/1.1", false},
       }) {
    SCOPED_TRACE(c.request_line);
    const auto answer = raw_exchange(port, c.request_line + "\r\nHost: x\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    if (c.served) {
      ++expected_shown;
      EXPECT_EQ(answer.substr(0, 15), "HTTP/1.1 200 OK");
      EXPECT_NE(answer.find("Content-Type: text/plain; charset=utf-8"), std::string::npos);
      EXPECT_EQ(answer.substr(answer.size() - 6), "\r\n\r\nok");
    } else {
      EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 404");
    }
    EXPECT_EQ(shown.load(), expected_shown);
  }
  // The probe of a second start sees the running instance.
  EXPECT_FALSE(probe_verdict(probe(port)));
}

TEST(SingletonServer, SecondBindOfAHeldPortFails) {
  auto first = bind_port(0);
  ASSERT_TRUE(first);
  EXPECT_FALSE(bind_port(first->local_endpoint().port()));
}

}  // namespace
}  // namespace app::shell::singleton
