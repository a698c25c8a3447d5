#pragma once
// The one outbound HTTP client of the native side, on libcurl. Every transfer
// is blocking (run it on the blocking pool), speaks only http and https, never
// sends loopback requests through a proxy, and can stream the reply body to a
// sink as it arrives instead of collecting it.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace app::utils::http_client {

struct Header {
  std::string name;
  std::string value;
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

struct Request {
  std::string method = "GET";
  std::string url;
  std::vector<Header> headers;
  std::optional<std::string> body;  // sent as is with its length
  std::vector<FormPart> form;       // not empty: a multipart form (body must be empty)
  // Zero means no limit.
  std::chrono::milliseconds total_timeout{0};
  std::chrono::milliseconds connect_timeout{0};
  // Fails the transfer when no byte moves in either direction for this long.
  std::chrono::seconds stall_timeout{0};
  bool follow_redirects = false;  // at most 10, and only to http or https
};

// The reply's status line and headers, as the last (non-redirect) reply gave them.
struct Head {
  long status = 0;
  std::optional<std::uint64_t> content_length;
  std::vector<Header> headers;

  // The first header of that name, compared without regard to case.
  std::optional<std::string_view> header(std::string_view name) const;
};

struct Response {
  Head head;
  std::string body;
};

struct Error {
  enum class Stage {
    request,  // bad request or not sent, or no reply head arrived
    body,     // the head arrived but the body failed (dropped, stalled, timed out)
    aborted,  // a sink or body reader refused to go on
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

// Runs the request and collects the whole reply body.
std::expected<Response, Error> send(const Request& request);

// Runs the request and hands the reply to the sink as it arrives; returns its head.
std::expected<Head, Error> stream(const Request& request, const Sink& sink);

}  // namespace app::utils::http_client
