#include "clash/rest_api_common.h"

#include <algorithm>

#include "records/json.h"
#include "utils/http_client.h"

namespace app::clash::rest_api_common {
namespace {

namespace http = utils::http_client;

// A header value may hold tabs and visible bytes, nothing that ends or splits the line.
std::expected<void, std::string> check_header_value(std::string_view name, std::string_view value) {
  const bool valid = std::all_of(value.begin(), value.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u == '\t' || (u >= 32 && u != 127);
  });
  if (!valid) return std::unexpected("failed to parse header value of " + std::string(name));
  return {};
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
    if (auto valid = check_header_value(name, value); !valid) return std::unexpected(valid.error());
    request.headers.push_back({name, value});
  }
  if (method == Method::put) {
    request.method = "PUT";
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

std::expected<void, std::string> put_configs(const ControllerEndpoint& endpoint, std::string_view path) {
  auto reply = send(endpoint, Method::put, "/configs", one_member_body("path", path), put_configs_limit);
  if (!reply) return std::unexpected(reply.error());
  if (auto body = expect_success(std::move(*reply), "failed to put configs"); !body) {
    return std::unexpected(body.error());
  }
  return {};
}

std::string one_member_body(std::string_view key, std::string_view value) {
  records::JsonValue object(records::JsonValue::Object{});
  object.set(std::string(key), records::JsonValue(value));
  return records::to_json(object);
}

std::string percent_encode(std::string_view text) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == '_' || c == '~';
    if (keep) {
      out.push_back(c);
    } else {
      out += '%';
      out += digits[u >> 4];
      out += digits[u & 15];
    }
  }
  return out;
}

std::string form_encode(const std::vector<std::pair<std::string, std::string>>& pairs) {
  static constexpr char digits[] = "0123456789ABCDEF";
  const auto encode = [](std::string_view text) {
    std::string out;
    for (char c : text) {
      const auto u = static_cast<unsigned char>(c);
      const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' ||
                        c == '-' || c == '.' || c == '_';
      if (keep) {
        out.push_back(c);
      } else if (c == ' ') {
        out.push_back('+');
      } else {
        out += '%';
        out += digits[u >> 4];
        out += digits[u & 15];
      }
    }
    return out;
  };
  std::string out;
  for (const auto& [key, value] : pairs) {
    if (!out.empty()) out += '&';
    out += encode(key) + "=" + encode(value);
  }
  return out;
}

}  // namespace app::clash::rest_api_common
