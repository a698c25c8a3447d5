/*
 * Builds, sends and judges the HTTP requests to a core's controller. endpoint_for turns controller
 * info into a base address and headers, send performs one exchange, and expect_success separates
 * 2xx replies from refusals. A transport failure is an error from send, while any HTTP status is
 * still a Reply; put_configs_while_running relies on that difference to decide what to retry. The
 * encoding helpers prepare text for paths, queries and JSON bodies.
 */
#include "clash/rest_api_common.h"

#include <algorithm>
#include <thread>

#include "records/json.h"
#include "utils/http_client.h"

namespace app::clash::rest_api_common {
namespace {

namespace http = utils::http_client;

// A header value may hold tabs and visible bytes, nothing that ends or splits the line.
std::expected<void, std::string> check_header_value(std::string_view name, std::string_view value) {
  const bool valid = std::all_of(value.begin(), value.end(), [](char c) {
    // Where char is signed, bytes from 128 up would be negative and fail the >= 32 test; the cast
    // lets UTF-8 text through.
    const auto u = static_cast<unsigned char>(c);
    return u == '\t' || (u >= 32 && u != 127);
  });
  if (!valid) return std::unexpected("failed to parse header value of " + std::string(name));
  return {};
}

// Every byte but letters, digits and those in kept as "%XX" (upper case); a
// space as "+" when space_as_plus.
std::string escape(std::string_view text, std::string_view kept, bool space_as_plus) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // The digit lookup needs an unsigned value: a negative char would index outside the table.
    // Byte 0xC3 gives 195 >> 4 = 12 and 195 & 15 = 3, hence "%C3".
    const auto u = static_cast<unsigned char>(c);
    const bool letter_or_digit = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (letter_or_digit || kept.find(c) != std::string_view::npos) {
      out.push_back(c);
    } else if (c == ' ' && space_as_plus) {
      out.push_back('+');
    } else {
      out += '%';
      out += digits[u >> 4];
      out += digits[u & 15];
    }
  }
  return out;
}

}  // namespace

ControllerEndpoint endpoint_for(const core::ClashInfo& info) {
  return {"http://" + info.server, {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + info.secret}}};
}

std::expected<Reply, std::string> send(const ControllerEndpoint& endpoint, Method method, std::string_view target,
                                       std::optional<std::string> body, std::chrono::milliseconds limit) {
  http::Request request;
  request.destination = http::Destination::controller;
  request.url = endpoint.base + std::string(target);
  request.total_timeout = limit;
  for (const auto& [name, value] : endpoint.headers) {
    // A bad header value fails the call before anything is sent; the error names the header but
    // leaves out its value, which may hold the secret.
    if (auto valid = check_header_value(name, value); !valid) return std::unexpected(valid.error());
    request.headers.push_back({name, value});
  }
  if (method == Method::put) {
    request.method = "PUT";
    // A PUT without a body sends an empty one. For a GET the body argument is ignored.
    request.body = std::move(body).value_or(std::string());
  }
  auto response = http::send(request);
  if (!response) return std::unexpected(std::move(response.error().text));
  return Reply{response->head.status, std::move(response->body)};
}

std::expected<std::string, std::string> expect_success(Reply reply, std::string_view prefix) {
  if (reply.status >= 200 && reply.status <= 299) return std::move(reply.body);
  return std::unexpected(std::string(prefix) + " with status: " + std::to_string(reply.status) +
                         ", text: " + reply.body);
}

namespace {

// Shared by both reload functions, so a refusal reads the same whether or not the request was
// retried.
std::expected<void, std::string> configs_accepted(Reply reply) {
  if (auto body = expect_success(std::move(reply), "failed to put configs"); !body) {
    return std::unexpected(body.error());
  }
  return {};
}

}  // namespace

std::expected<void, std::string> put_configs(const ControllerEndpoint& endpoint, std::string_view path) {
  auto reply = send(endpoint, Method::put, "/configs", one_member_body("path", path), put_configs_limit);
  if (!reply) return std::unexpected(reply.error());
  return configs_accepted(std::move(*reply));
}

std::expected<void, std::string> put_configs_while_running(const ControllerEndpoint& endpoint, std::string_view path,
                                                           const std::function<bool()>& still_running) {
  const auto body = one_member_body("path", path);
  for (int attempt = 1;; ++attempt) {
    auto reply = send(endpoint, Method::put, "/configs", body, put_configs_limit);
    // Any reply ends the loop, even a refusal: the controller is listening, and only silence is
    // worth another try.
    if (reply) return configs_accepted(std::move(*reply));
    // Tested before sleeping, so five failures include four pauses. With the 3 s limit per request
    // the calling thread can be held for about 5 * 3 s + 4 * 250 ms = 16 s.
    if (attempt == reload_attempts) return std::unexpected(reply.error());
    std::this_thread::sleep_for(reload_pause);
    if (!still_running()) return {};
  }
}

std::string one_member_body(std::string_view key, std::string_view value) {
  records::JsonValue object(records::JsonValue::Object{});
  object.set(std::string(key), records::JsonValue(value));
  return records::to_json(object);
}

// A space becomes "%20" here, since "+" stands for a space only in form encoding; "a/b" becomes
// "a%2Fb" and stays one path segment.
std::string percent_encode(std::string_view text) { return escape(text, "-._~", false); }

std::string form_encode(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string out;
  for (const auto& [key, value] : pairs) {
    // Once a pair is written, out holds at least its "=", so the separator is right even after a
    // pair with empty key and value.
    if (!out.empty()) out += '&';
    // A literal "+" is escaped to "%2B" and so stays distinct from a space: "a b" gives "a+b",
    // "a+b" gives "a%2Bb".
    out += escape(key, "*-._", true) + "=" + escape(value, "*-._", true);
  }
  return out;
}

}  // namespace app::clash::rest_api_common
