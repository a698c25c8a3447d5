// The single-instance guard over real loopback sockets: what the probe makes
// of each kind of holder, and what the route answers.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "shell/common/singleton.h"

namespace app::shell::singleton {
namespace {

// A listening socket on 127.0.0.1 with a system-chosen port.
struct Listener {
  // Stays -1 until a socket exists; the destructor closes only a descriptor of 0 or more.
  int fd = -1;
  std::uint16_t port = 0;
  // The port is left at 0 in the bind, so the kernel picks a free one, and getsockname then reads
  // back which it was. Tests therefore don't collide on a fixed number.
  Listener() {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    // With a backlog the kernel completes connections by itself, so a client can connect even when
    // the test never calls accept.
    EXPECT_EQ(::listen(fd, 4), 0);
    socklen_t length = sizeof(address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
  }
  ~Listener() {
    if (fd >= 0) ::close(fd);
  }
  // A copy would hold the same descriptor and close it a second time.
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
};

// Serves one connection: reads the request head, then sends answer (if any) and closes.
std::thread serve_once(const Listener& listener, std::optional<std::string> answer) {
  // The thread captures the descriptor number, not the Listener, so the Listener has to live until
  // the thread is joined.
  return std::thread([fd = listener.fd, answer] {
    const int connection = ::accept(fd, nullptr, nullptr);
    if (connection < 0) return;
    std::string request;
    char buffer[1024];
    // A head may arrive in several reads, so reading goes on until the blank line that ends it.
    // Closing with request bytes still unread could reset the connection, and the client might
    // then lose the answer.
    while (request.find("\r\n\r\n") == std::string::npos) {
      const auto got = ::read(connection, buffer, sizeof(buffer));
      if (got <= 0) break;
      request.append(buffer, static_cast<std::size_t>(got));
    }
    // Without an answer the connection closes with no byte sent, which gives the probe its broken
    // exchange.
    if (answer) (void)!::write(connection, answer->data(), answer->size());
    ::close(connection);
  });
}

// Content-Length is taken from the body, so even the empty body is a complete, well-formed answer
// and the probe has only its content to judge.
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
  // The status plays no part: 404 and 500 with the body "ok" count as a running instance. The body
  // is compared byte for byte, so "OK", " ok" and "ok\n" belong to some other program. An exchange
  // that breaks off or isn't HTTP counts as a running instance too.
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
    // An empty verdict is the sign of a running instance, hence the negation.
    EXPECT_EQ(!probe_verdict(outcome).has_value(), c.instance_runs);
  }
}

TEST(SingletonProbe, RefusedConnectionMeansNobodyListens) {
  std::uint16_t port = 0;
  {
    // The listener takes a free port and gives it up at the end of this block, which leaves a
    // number that nobody is expected to listen on.
    Listener closed;
    port = closed.port;
  }
  const auto outcome = probe(port, std::chrono::seconds(5));
  EXPECT_EQ(outcome.kind, ProbeOutcome::Kind::refused);
  EXPECT_TRUE(probe_verdict(outcome));
}

TEST(SingletonProbe, SilentHolderIsGivenUpOnAsARunningInstance) {
  Listener listener;  // accepts into its backlog, never answers
  // The connection itself succeeds through the backlog, so it is the 300 ms limit that ends this
  // probe, not a refusal.
  const auto outcome = probe(listener.port, std::chrono::milliseconds(300));
  EXPECT_EQ(outcome.kind, ProbeOutcome::Kind::failed);
  EXPECT_FALSE(probe_verdict(outcome));
}

// A TCP socket whose reads give up after 5 s.
int loopback_socket() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Seconds and microseconds. Without the limit, a server that never closes would hang the read
  // loop in exchange.
  timeval limit{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
  return fd;
}

bool connect_to(int fd, std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
}

// Sends raw request text on a connected socket, reads until the server closes
// or the read gives up, and closes the socket.
std::string exchange(int fd, const std::string& request) {
  (void)!::write(fd, request.data(), request.size());
  std::string answer;
  char buffer[1024];
  // The loop ends at the server's close, at an error or at the read limit. Requests sent through
  // here ask for "Connection: close", since a connection kept open would cost the full limit.
  for (;;) {
    const auto got = ::read(fd, buffer, sizeof(buffer));
    if (got <= 0) break;
    answer.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return answer;
}

std::string raw_exchange(std::uint16_t port, const std::string& request) {
  const int fd = loopback_socket();
  if (!connect_to(fd, port)) {
    ::close(fd);
    // Returned in place of an answer, this text matches none of the expected status lines and
    // shows up in the failure message.
    return "connect failed";
  }
  return exchange(fd, request);
}

// The route served on a system-chosen port, counting the windows it shows.
struct RunningRoute {
  std::uint16_t port = 0;
  // The server's callback holds its own reference to the counter, so a call that arrives after
  // this struct is gone still finds it. It is atomic because the server may count on another
  // thread while the test reads.
  std::shared_ptr<std::atomic<int>> shown = std::make_shared<std::atomic<int>>(0);
  RunningRoute() {
    auto acceptor = bind_port(0);
    EXPECT_TRUE(acceptor) << acceptor.error();
    // After a failed bind the port stays 0 and no server is started.
    if (!acceptor) return;
    port = acceptor->local_endpoint().port();
    // The acceptor is moved into the server. The call has to return while the route goes on
    // serving, because the test sends its requests afterwards.
    run_server(std::move(*acceptor), [shown = shown] { ++*shown; });
  }
};

TEST(SingletonServer, RouteShowsTheWindowAndAnswersOkForAnyMethodAndQuery) {
  const RunningRoute route;
  const auto port = route.port;
  const auto& shown = *route.shown;

  struct Case {
    std::string request_line;
    bool served;
  };
  // Grows by one for each served request and stays put for a 404, so the check after each case
  // catches both a missed window and an extra one.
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
      // The last six bytes are the blank line that ends the head and the two letters of the body,
      // so nothing may follow "ok".
      EXPECT_EQ(answer.substr(answer.size() - 6), "\r\n\r\nok");
    } else {
      EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 404");
    }
    EXPECT_EQ(shown.load(), expected_shown);
  }
  // The probe of a second start sees the running instance.
  EXPECT_FALSE(probe_verdict(probe(port)));
}

// Process CPU time (all threads) so far.
std::chrono::microseconds cpu_time() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto micros = [](const timeval& t) { return std::chrono::seconds(t.tv_sec) + std::chrono::microseconds(t.tv_usec); };
  return micros(usage.ru_utime) + micros(usage.ru_stime);
}

TEST(SingletonServer, ExhaustedDescriptorsPauseTheRouteWithoutSpinningAndItRecovers) {
  const RunningRoute route;

  // The client's socket exists before the descriptors run out; its connection
  // then waits in the backlog while every accept fails.
  const int client = loopback_socket();
  ASSERT_GE(client, 0);
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
  rlimit lowered = limit;
  // Taking the minimum never raises the current limit, and 512 keeps the number of descriptors to
  // fill small.
  lowered.rlim_cur = std::min<rlim_t>(limit.rlim_cur, 512);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
  std::vector<int> filler;
  // Duplicates the client's socket until dup fails. The check of errno comes straight after,
  // before another call can change it, and proves that the table is full rather than something
  // else being wrong.
  for (int fd = ::dup(client); fd >= 0; fd = ::dup(client)) filler.push_back(fd);
  ASSERT_EQ(errno, EMFILE);

  // Connecting needs no new descriptor on the client's side, and the backlog takes the connection
  // although the server can't accept it.
  ASSERT_TRUE(connect_to(client, route.port));
  const auto cpu_before = cpu_time();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const auto cpu_spent = cpu_time() - cpu_before;

  // The descriptors and the old limit are given back before the CPU time is judged, so that the
  // rest of the process can work again whatever the result.
  for (const int fd : filler) ::close(fd);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
  // A loop retrying accept without a pause would burn close to the whole second on one core; 250
  // ms leaves room for the other threads that the measurement includes.
  EXPECT_LT(cpu_spent, std::chrono::milliseconds(250)) << "the accept loop spun while no descriptor was left";

  // Once descriptors are back, the waiting connection is served.
  const auto answer = exchange(client, "GET /singleton/exist HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(answer.substr(0, 15), "HTTP/1.1 200 OK");
  EXPECT_EQ(route.shown->load(), 1);
}

TEST(SingletonServer, SecondBindOfAHeldPortFails) {
  // The first acceptor stays alive to the end of the test, so the port is still held when the
  // second bind tries it.
  auto first = bind_port(0);
  ASSERT_TRUE(first);
  EXPECT_FALSE(bind_port(first->local_endpoint().port()));
}

}  // namespace
}  // namespace app::shell::singleton
