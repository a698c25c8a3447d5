#include "clash/rest_api_common.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "records/json.h"

namespace app::clash::rest_api_common {
namespace {

void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A header value may hold tabs and visible bytes, nothing that ends or splits the line.
std::expected<void, std::string> check_header_value(std::string_view name, std::string_view value) {
  const bool valid = std::all_of(value.begin(), value.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u == '\t' || (u >= 32 && u != 127);
  });
  if (!valid) return std::unexpected("failed to parse header value of " + std::string(name));
  return {};
}

std::size_t collect(char* data, std::size_t size, std::size_t count, void* sink) {
  static_cast<std::string*>(sink)->append(data, size * count);
  return size * count;
}

std::string curl_error_text(CURLcode code, const char* detail) {
  std::string text = curl_easy_strerror(code);
  if (detail != nullptr && *detail != '\0') text += std::string(": ") + detail;
  return text;
}

}  // namespace

ControllerEndpoint endpoint_for(const core::ClashInfo& info) {
  return {"http://" + info.server, {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + info.secret}}};
}

std::expected<Reply, std::string> send(const ControllerEndpoint& endpoint, Method method, std::string_view target,
                                       std::optional<std::string> body, std::chrono::milliseconds limit) {
  init_curl_once();
  const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) return std::unexpected(std::string("failed to create the HTTP client"));
  struct HeaderList {
    curl_slist* list = nullptr;
    ~HeaderList() { curl_slist_free_all(list); }
  } headers;
  for (const auto& [name, value] : endpoint.headers) {
    if (auto valid = check_header_value(name, value); !valid) return std::unexpected(valid.error());
    auto* grown = curl_slist_append(headers.list, (name + ": " + value).c_str());
    if (grown == nullptr) return std::unexpected(std::string("failed to create the HTTP client"));
    headers.list = grown;
  }
  // Without a body curl would add a form content type to a PUT; an empty Expect keeps replies prompt.
  if (auto* grown = curl_slist_append(headers.list, "Expect:"); grown != nullptr) headers.list = grown;

  const std::string url = endpoint.base + std::string(target);
  char detail[CURL_ERROR_SIZE] = {};
  std::string received;
  CURL* handle = curl.get();
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, detail);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  // The controller is local: no proxy from the environment, nothing but http, no redirects.
  curl_easy_setopt(handle, CURLOPT_PROXY, "");
  curl_easy_setopt(handle, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(limit.count()));
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.list);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &collect);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &received);
  if (method == Method::put) {
    curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, "PUT");
    curl_easy_setopt(handle, CURLOPT_POST, 1L);
  } else {
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
  }
  const std::string payload = body.value_or(std::string());
  if (method == Method::put) {
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, payload.c_str());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE, static_cast<long>(payload.size()));
  }
  if (const auto code = curl_easy_perform(handle); code != CURLE_OK) {
    return std::unexpected(curl_error_text(code, detail));
  }
  Reply reply;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &reply.status);
  reply.body = std::move(received);
  return reply;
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
