// The page's HTTP client against a loopback server: statuses, headers, bodies
// of each kind, redirects, time limits, cancels and the addresses it refuses.
#include <gtest/gtest.h>

#include "runtime/asio.h"
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <chrono>
#include <condition_variable>
#include <future>
#include <list>
#include <mutex>
#include <thread>

#include "records/json.h"
#include "shell/services/base64.h"
#include "shell/services/http.h"

namespace app::shell::services {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using namespace std::chrono_literals;

// Answers each connection on its own thread; "/slow" waits until the server is stopped.
class LoopbackServer {
 public:
  // Port 0 lets the system choose a free port, which local_endpoint() then reports, so test runs
  // side by side do not collide. The acceptor is already listening when the constructor ends, so a
  // client may connect before the accept thread has reached its first accept. The thread is
  // started in the body, once the members declared after it are built, because accept_loop uses
  // them.
  LoopbackServer() : acceptor_(io_, {asio::ip::make_address("127.0.0.1"), 0}) {
    port_ = acceptor_.local_endpoint().port();
    accept_thread_ = std::thread([this] { accept_loop(); });
  }
  ~LoopbackServer() {
    {
      // The flag changes under the mutex that "/slow" waits with. Otherwise a waiter could test
      // the flag, miss the notify and sleep out its whole limit.
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    released_.notify_all();
    // A blocked accept wakes only for a connection; this one tells it to stop.
    asio::ip::tcp::socket wake(io_);
    boost::system::error_code ignored;
    wake.connect({asio::ip::make_address("127.0.0.1"), port_}, ignored);
    // The accept thread is the one that adds to connections_, so after this join the list no
    // longer changes and can be walked without the lock. Each connection thread must be joined
    // too, since destroying a joinable std::thread ends the process.
    accept_thread_.join();
    for (auto& thread : connections_) thread.join();
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  unsigned short port() const { return port_; }

 private:
  void accept_loop() {
    for (;;) {
      // Each pass needs a fresh socket, because the accepted one is moved into its connection's
      // thread.
      asio::ip::tcp::socket socket(io_);
      boost::system::error_code error;
      acceptor_.accept(socket, error);
      // Taken only after accept returns, so the mutex is not held while waiting for a client. The
      // one lock covers both reading stopping_ and adding the thread, so the wake-up connection
      // from the destructor is dropped here and gets no thread.
      std::lock_guard lock(mutex_);
      if (error || stopping_) return;
      // The lambda owns the socket and is mutable because it moves it on into serve.
      connections_.emplace_back([this, s = std::move(socket)]() mutable { serve(std::move(s)); });
    }
  }

  // Handles one request and returns; the socket is a by-value parameter, so the connection closes
  // on return. Errors go into a variable rather than being thrown, as an exception leaving a
  // thread would end the whole test program.
  void serve(asio::ip::tcp::socket socket) {
    beast::flat_buffer buffer;
    http::request<http::string_body> request;
    boost::system::error_code error;
    http::read(socket, buffer, request, error);
    if (error) return;
    http::response<http::string_body> response{http::status::ok, request.version()};
    const std::string target(request.target());
    // The prefix is 8 characters long, so "/status/404" leaves "404", which becomes both the
    // status and the body {"code":404}. What follows the prefix must be a number, or stoi throws.
    if (target.starts_with("/status/")) {
      response.result(static_cast<unsigned>(std::stoi(target.substr(8))));
      response.set(http::field::content_type, "application/json");
      response.body() = R"({"code":)" + target.substr(8) + "}";
    } else if (target == "/echo") {
      // Method, token and content type come back as reply headers, so a test can check what
      // arrived without the body being touched. A header the request lacks is echoed as an empty
      // value.
      response.set("x-echo-method", std::string(request.method_string()));
      response.set("x-echo-token", std::string(request["x-token"]));
      response.set("x-echo-content-type", std::string(request[http::field::content_type]));
      response.body() = request.body();
    } else if (target == "/bytes") {
      // The length is given because the first byte is NUL; without it the string would end there
      // and be empty.
      response.body() = std::string("\x00\x01\xfe\xff", 4);
    } else if (target == "/multi") {
      // insert adds a second line of the same name, where set would replace the first.
      response.insert("X-Multi", "a");
      response.insert("X-Multi", "b");
      response.body() = "not json";
    } else if (target == "/redirect") {
      response.result(http::status::found);
      // The location is relative, so the client has to resolve it against the address it asked
      // for.
      response.set(http::field::location, "/status/201");
    } else if (target == "/to-file") {
      response.result(http::status::found);
      response.set(http::field::location, "file:///etc/hostname");
    } else if (target == "/slow") {
      std::unique_lock lock(mutex_);
      // The wait releases the mutex, so other connections can still be accepted meanwhile. It
      // returns without writing a reply, and the 10 seconds are longer than the 5 seconds in which
      // the tests expect their answer, so a passing test was not helped by the server giving up.
      released_.wait_for(lock, 10s, [this] { return stopping_; });
      return;
    } else {
      response.result(http::status::not_found);
    }
    // Sets the length header from the body, so it has to come after the branches that fill the
    // body.
    response.prepare_payload();
    http::write(socket, response, error);
  }

  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
  unsigned short port_ = 0;
  std::thread accept_thread_;
  // Guards stopping_ and the growth of connections_, and is the mutex released_ waits with.
  std::mutex mutex_;
  std::condition_variable released_;
  bool stopping_ = false;
  std::list<std::thread> connections_;
};

// Builds the arguments of a plain GET that asks for JSON with a limit of 10 seconds. The pairs in
// more are set last and so replace a default of the same name: {"timeout", 0.3} leaves 0.3 rather
// than 10.
JsonValue request(std::string url, std::initializer_list<std::pair<std::string, JsonValue>> more = {}) {
  JsonValue out = JsonValue::Object{};
  out.set("url", std::move(url));
  out.set("method", "GET");
  out.set("headers", JsonValue::Object{});
  out.set("timeout", 10);
  out.set("responseType", "json");
  for (const auto& [key, value] : more) out.set(key, value);
  return out;
}

JsonValue object(std::initializer_list<std::pair<std::string, JsonValue>> members) {
  JsonValue out = JsonValue::Object{};
  for (const auto& [key, value] : members) out.set(key, value);
  return out;
}

// Members are destroyed in reverse order: the service pointer goes first, then the table, and the
// server last, so the server is still there while the client side shuts down.
struct HttpClient : ::testing::Test {
  LoopbackServer server;
  CommandTable table;
  std::shared_ptr<HttpService> service = std::make_shared<HttpService>();

  HttpClient() { add_http_commands(table, service); }

  // Starts a command; the future carries its answer.
  std::future<CommandResult> start(std::string_view command, const JsonValue& args) {
    // The callback shares ownership of the promise, so it stays valid after start returns and for
    // as long as the answer is outstanding. A second answer would make set_value throw.
    auto promise = std::make_shared<std::promise<CommandResult>>();
    auto future = promise->get_future();
    table.run(command, args, Reply([promise](CommandResult result) { promise->set_value(std::move(result)); }));
    return future;
  }

  // Waits 15 seconds, longer than the default request limit of 10, so a request that runs into its
  // own limit is reported as that and not as "test: no answer".
  CommandResult fetch(const JsonValue& args) {
    auto future = start("http|fetch", args);
    if (future.wait_for(15s) != std::future_status::ready) return std::unexpected(std::string("test: no answer"));
    return future.get();
  }

  static std::string field(const CommandResult& result, std::string_view key) {
    const auto* value = result ? result->find(key) : nullptr;
    return value == nullptr ? "<none>" : records::to_json(*value);
  }
};

// A 404 or 500 is still a successful command result; only its "ok" member turns false. The
// redirect row expects 201, the status of the page it leads to, not the 302 in between.
TEST_F(HttpClient, AnyStatusIsAnAnswerWithTheRepliesData) {
  struct Case {
    std::string path;
    std::string status;
    std::string ok;
    std::string data;
  };
  for (const auto& c : std::vector<Case>{{"/status/200", "200", "true", R"({"code":200})"},
                                         {"/status/404", "404", "false", R"({"code":404})"},
                                         {"/status/500", "500", "false", R"({"code":500})"},
                                         {"/redirect", "201", "true", R"({"code":201})"}}) {
    SCOPED_TRACE(c.path);
    const auto result = fetch(request(server.url(c.path)));
    // The text after << is evaluated only when the assertion fails, so error() is read only when
    // there is one.
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(field(result, "status"), c.status);
    EXPECT_EQ(field(result, "ok"), c.ok);
    EXPECT_EQ(field(result, "data"), c.data);
  }
  // The address of the last reply, after redirects.
  EXPECT_EQ(field(fetch(request(server.url("/redirect"))), "url"), "\"" + server.url("/status/201") + "\"");
}

// The method is given as "post" and must arrive as "POST". The reply is asked for as binary, so
// its data is base64 and can be compared byte for byte even where the body is not valid text.
TEST_F(HttpClient, SendsMethodHeadersAndBodyAsGiven) {
  const std::string bytes("\x00\x7f\x80\xff", 4);
  struct Case {
    JsonValue body;
    std::string content_type;  // sent as header, "" for none
    std::string echoed;        // base64 of what the server got
    std::string echoed_type;
  };
  // The bytes row sends no content type and expects an empty echo, so the client must not add one
  // of its own.
  const std::vector<Case> cases{
      {object({{"type", "text"}, {"data", "a=1&b=é"}}), "application/x-www-form-urlencoded",
       base64_encode("a=1&b=é"), "application/x-www-form-urlencoded"},
      {object({{"type", "bytes"}, {"data", base64_encode(bytes)}}), "", base64_encode(bytes), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(records::to_json(c.body));
    JsonValue headers = object({{"x-token", "t0k"}});
    if (!c.content_type.empty()) headers.set("Content-Type", c.content_type);
    const auto result = fetch(request(server.url("/echo"), {{"method", "post"},
                                                            {"headers", headers},
                                                            {"body", c.body},
                                                            {"responseType", "binary"}}));
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(field(result, "data"), "\"" + c.echoed + "\"");
    const auto* got = result->find("headers");
    // An assertion rather than an expectation, because the pointer is dereferenced next.
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(records::to_json(*got->find("x-echo-method")), "\"POST\"");
    EXPECT_EQ(records::to_json(*got->find("x-echo-token")), "\"t0k\"");
    EXPECT_EQ(records::to_json(*got->find("x-echo-content-type")), "\"" + c.echoed_type + "\"");
  }
}

// The same reply is read in different ways: {"code":200} is an object as json, but one quoted
// string with escaped quotes as text. For "/bytes" as text, 00 and 01 survive as escapes while fe
// and ff each become one replacement character.
TEST_F(HttpClient, ReadsTheReplyAsJsonTextOrBytes) {
  struct Case {
    std::string path;
    std::string type;
    std::string data;
  };
  for (const auto& c : std::vector<Case>{
           {"/status/200", "json", R"({"code":200})"},
           {"/status/200", "text", R"("{\"code\":200}")"},
           {"/bytes", "binary", "\"" + base64_encode(std::string("\x00\x01\xfe\xff", 4)) + "\""},
           {"/bytes", "text", "\"\\u0000\\u0001\xEF\xBF\xBD\xEF\xBF\xBD\""},  // broken bytes become U+FFFD
           {"/multi", "json", R"("not json")"},                           // no JSON: the text, for the page to judge
       }) {
    SCOPED_TRACE(c.path + " as " + c.type);
    const auto result = fetch(request(server.url(c.path), {{"responseType", c.type}}));
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(field(result, "data"), c.data);
  }
}

TEST_F(HttpClient, RepliesHeadersHaveLowerCaseNamesAndRepeatsJoined) {
  const auto result = fetch(request(server.url("/multi"), {{"method", "GET"}}));
  ASSERT_TRUE(result.has_value()) << result.error();
  const auto* headers = result->find("headers");
  ASSERT_NE(headers, nullptr);
  EXPECT_EQ(records::to_json(*headers->find("x-multi")), "\"a, b\"");
  // find matches the exact spelling, so this shows that the name as sent is not kept beside the
  // lower-case one.
  EXPECT_EQ(headers->find("X-Multi"), nullptr);
  // A HEAD request carries no body.
  const auto head = fetch(request(server.url("/status/200"), {{"method", "HEAD"}, {"responseType", "text"}}));
  // The server's code does not look at the method and fills in a body here too, so the empty text
  // shows that the client leaves it out.
  EXPECT_EQ(field(head, "status"), "200");
  EXPECT_EQ(field(head, "data"), "\"\"");
}

// The limit is in seconds and may be a fraction. The bound of 5 seconds is generous for a busy
// machine yet below the 10 after which the server itself would close the connection.
TEST_F(HttpClient, TheTimeLimitEndsASlowRequest) {
  const auto started = std::chrono::steady_clock::now();
  const auto result = fetch(request(server.url("/slow"), {{"timeout", 0.3}}));
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(result.error().starts_with("Network Error: Timeout was reached")) << result.error();
  EXPECT_LT(took, 5s);
}

TEST_F(HttpClient, ACancelEndsTheRequestWithItsId) {
  auto slow = start("http|fetch", request(server.url("/slow"), {{"id", 7}}));
  auto other = start("http|fetch", request(server.url("/status/200"), {{"id", 8}}));
  ASSERT_EQ(other.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(field(other.get(), "status"), "200");
  // The slow request must still be open after the other one finished. That shows that requests run
  // side by side and that the end seen below comes from the cancel.
  EXPECT_EQ(slow.wait_for(200ms), std::future_status::timeout);
  auto cancelled = start("http|cancel", object({{"id", 7}}));
  ASSERT_EQ(cancelled.wait_for(5s), std::future_status::ready);
  // The cancel command gets its own successful answer, apart from the error that the cancelled
  // request receives.
  EXPECT_TRUE(cancelled.get().has_value());
  ASSERT_EQ(slow.wait_for(5s), std::future_status::ready);
  const auto result = slow.get();
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "Request cancelled");
}

TEST_F(HttpClient, RefusesWhatIsNotAPlainHttpRequest) {
  struct Case {
    JsonValue args;
    std::string error;  // the whole text, or its start when it ends in "*"
  };
  // Most rows are turned down for their arguments, with an exact message that names the argument
  // or header. The "Network Error" rows fail once the request is under way, so only the start of
  // their text is fixed. The header value with a line break would otherwise add a header line of
  // its own.
  const std::vector<Case> cases{
      {request("file:///etc/hostname"), "Not allowed to request file:///etc/hostname: only http and https addresses"},
      {request("ftp://127.0.0.1/x"), "Not allowed to request ftp://127.0.0.1/x: only http and https addresses"},
      {request("javascript:alert(1)"), "Not allowed to request javascript:alert(1): only http and https addresses"},
      {request(server.url("/to-file")), "Network Error: *"},  // a redirect may not leave http either
      {request("http://127.0.0.1:1/"), "Network Error: *"},
      {request(server.url("/echo"), {{"headers", object({{"x-a", "1\r\nInjected: yes"}})}}),
       "invalid header x-a of command http|fetch"},
      {request(server.url("/echo"), {{"headers", object({{"bad name", "1"}})}}),
       "invalid header bad name of command http|fetch"},
      {request(server.url("/echo"), {{"method", "GE T"}}),
       "invalid argument method of command http|fetch: expected a method name"},
      {request(server.url("/echo"), {{"body", object({{"type", "bytes"}, {"data", "%%%"}})}}),
       "invalid argument body of command http|fetch: expected {type: \"text\" or \"bytes\", data: text}"},
      {request(server.url("/echo"), {{"responseType", "xml"}}),
       "invalid argument responseType of command http|fetch: expected \"json\", \"text\" or \"binary\""},
      {request(server.url("/echo"), {{"timeout", -1}}),
       "invalid argument timeout of command http|fetch: expected seconds (0 or more)"},
      {object({}), "invalid argument url of command http|fetch: expected text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(records::to_json(c.args));
    const auto result = fetch(c.args);
    ASSERT_FALSE(result.has_value());
    // Dropping the final star leaves the prefix: "Network Error: *" is compared as "Network Error:
    // ".
    if (c.error.ends_with('*'))
      EXPECT_TRUE(result.error().starts_with(c.error.substr(0, c.error.size() - 1))) << result.error();
    else
      EXPECT_EQ(result.error(), c.error);
  }
}

TEST_F(HttpClient, StoppingTheServiceEndsOpenRequests) {
  auto slow = start("http|fetch", request(server.url("/slow")));
  // Gives the request time to reach the server, so that an open transfer is stopped and not one
  // still waiting to start.
  std::this_thread::sleep_for(100ms);
  // The table's commands were set up with the shared service pointer, so resetting service alone
  // could leave the service alive. Both are dropped, and the open request must still be answered.
  table = CommandTable();
  service.reset();
  ASSERT_EQ(slow.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(slow.get().error(), "Request cancelled");
}

}  // namespace
}  // namespace app::shell::services
