#pragma once
// The one outbound HTTP stack of the native side, on libcurl. Every transfer,
// whichever driver runs it, gets the same rules: only http and https, at most
// 10 redirects and only to http or https (and only when asked for), loopback
// addresses never through a proxy, controller requests never through any
// proxy and never redirected, no signals, TLS peers checked against the
// system's trust store, and the request's own time limits.
//
// Two drivers: send/stream block the calling thread (run them on the blocking
// pool); MultiClient runs any number of transfers at once on one thread of its
// own, for callers that must not hold a pool thread per request.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace app::utils::http_client {

struct Header {
  std::string name;
  std::string value;  // empty: the header is sent with an empty value
};

// Fills the buffer with the next bytes of a streamed body: the count written,
// 0 at the end, or a failure text that fails the request.
using BodyReader = std::function<std::expected<std::size_t, std::string>(std::span<char> buffer)>;

// One part of a multipart/form-data body. A part with a reader is streamed
// without a declared length (the request goes out chunked); otherwise `value`
// is its content.
struct FormPart {
  std::string name;
  std::string value;
  std::string file_name;     // empty: no file name in the part's head
  std::string content_type;  // empty: none
  BodyReader reader;
};

// Who the request is for, which decides the proxy and redirect rules.
enum class Destination {
  // Any server: a proxy named by the environment is used, except for loopback addresses.
  anywhere,
  // A local core's controller: plain http, never through any proxy, never redirected.
  controller,
};

struct Request {
  std::string method = "GET";
  std::string url;
  std::vector<Header> headers;
  // Sent as is with its length, with exactly the Content-Type the headers name (none when they name none).
  std::optional<std::string> body;
  std::vector<FormPart> form;  // not empty: a multipart form (body must be empty)
  Destination destination = Destination::anywhere;
  // Zero means no limit.
  std::chrono::milliseconds total_timeout{0};
  std::chrono::milliseconds connect_timeout{0};
  // Fails the transfer when no byte moves in either direction for this long.
  std::chrono::seconds stall_timeout{0};
  bool follow_redirects = false;
  // Asks for compressed replies and hands the body over decoded.
  bool decode_content = false;
  // Asked about once a second and after every chunk: true ends the transfer
  // (Stage::cancelled). None: the transfer runs to its end.
  std::function<bool()> cancelled;
};

// The reply's status line and headers, as the last (non-redirect) reply gave them.
struct Head {
  long status = 0;
  std::optional<std::uint64_t> content_length;
  std::vector<Header> headers;  // in arrival order, names as sent, values trimmed
  std::string url;              // the address that gave this reply, after any redirects

  // The first header of that name, compared without regard to case.
  std::optional<std::string_view> header(std::string_view name) const;
};

struct Response {
  Head head;
  std::string body;
};

struct Error {
  enum class Stage {
    request,    // bad request or not sent, or no reply head arrived
    body,       // the head arrived but the body failed (dropped, stalled, timed out)
    aborted,    // a sink or body reader refused to go on
    cancelled,  // the request's own cancelled(), MultiClient::cancel, or the client ended first
  };
  Stage stage = Stage::request;
  std::string text;
};

// Receives a streamed reply. on_head runs once, before any body byte; on_data
// once per chunk as it arrives. Either returns a failure text to stop the
// transfer, which then fails with Stage::aborted and that text.
struct Sink {
  std::function<std::expected<void, std::string>(const Head&)> on_head;
  std::function<std::expected<void, std::string>(std::string_view chunk)> on_data;
};

// A header name must be an HTTP token, and a value may not end the header line
// early (no CR, LF or NUL); a request with any other header fails unsent.
bool is_header_name(std::string_view name);
bool is_header_value(std::string_view value);

// --- the blocking driver -----------------------------------------------------

// Runs the request and collects the whole reply body.
std::expected<Response, Error> send(const Request& request);

// Runs the request and hands the reply to the sink as it arrives; returns its head.
std::expected<Head, Error> stream(const Request& request, const Sink& sink);

// --- the concurrent driver ---------------------------------------------------

class MultiClient {
 public:
  using Done = std::function<void(std::expected<Response, Error>)>;

  MultiClient();
  // Fails every open transfer with Stage::cancelled and joins the thread.
  ~MultiClient();
  MultiClient(const MultiClient&) = delete;
  MultiClient& operator=(const MultiClient&) = delete;

  // Starts the transfer; done runs once, on the client's thread. The tag names
  // the transfer for cancel; several transfers may share one.
  void start(Request request, Done done, std::optional<std::uint64_t> tag = std::nullopt);
  // Ends every open transfer with this tag: their done gets Stage::cancelled.
  void cancel(std::uint64_t tag);

 private:
  struct Engine;
  std::unique_ptr<Engine> engine_;
};

}  // namespace app::utils::http_client
