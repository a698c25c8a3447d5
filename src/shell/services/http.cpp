#include "shell/services/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <list>
#include <mutex>
#include <thread>

#include "records/json.h"
#include "shell/services/base64.h"
#include "text/utf8.h"

namespace app::shell::services {
namespace {

constexpr std::string_view fetch_command = "http|fetch";
constexpr std::string_view cancel_command = "http|cancel";

bool starts_with_no_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

bool is_token(std::string_view text) {
  static constexpr std::string_view extra = "!#$%&'*+-.^_`|~";
  return !text.empty() && std::ranges::all_of(text, [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || extra.find(c) != std::string_view::npos;
  });
}

// A header value may not end the header line early: no CR, LF or NUL.
bool is_header_value(std::string_view text) { return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos; }

std::string lower(std::string_view text) {
  std::string out(text);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string trim(std::string_view text) {
  const auto begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string_view::npos) return {};
  const auto end = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(begin, end - begin + 1));
}

struct Transfer {
  HttpRequest request;
  HttpService::Done done;
  CURL* easy = nullptr;
  curl_slist* header_list = nullptr;
  std::string received;
  JsonValue headers = JsonValue::Object{};
  std::array<char, CURL_ERROR_SIZE> error{};

  Transfer() = default;
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
  ~Transfer() {
    if (easy != nullptr) curl_easy_cleanup(easy);
    curl_slist_free_all(header_list);
  }
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  static_cast<Transfer*>(user)->received.append(data, size * count);
  return size * count;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  // Every reply of the exchange (a redirect, an interim 100) starts with its status line;
  // only the last reply's headers are kept.
  if (line.starts_with("HTTP/")) {
    transfer.headers = JsonValue::Object{};
    return line.size();
  }
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return line.size();
  const std::string name = lower(trim(line.substr(0, colon)));
  const std::string value = text::utf8::repaired(trim(line.substr(colon + 1)));
  if (const auto* known = transfer.headers.find(name); known != nullptr && known->as_string() != nullptr) {
    transfer.headers.set(name, *known->as_string() + ", " + value);
  } else {
    transfer.headers.set(name, value);
  }
  return line.size();
}

CommandResult reply_of(Transfer& transfer) {
  long status = 0;
  curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
  char* effective = nullptr;
  curl_easy_getinfo(transfer.easy, CURLINFO_EFFECTIVE_URL, &effective);
  JsonValue data;
  switch (transfer.request.response_type) {
    case ResponseType::json:
      // A body that is no JSON (an error page) reaches the page as its text, for the page to judge.
      if (!transfer.received.empty()) {
        auto parsed = records::from_json<JsonValue>(transfer.received);
        data = parsed ? std::move(*parsed) : JsonValue(text::utf8::repaired(transfer.received));
      }
      break;
    case ResponseType::text:
      data = text::utf8::repaired(transfer.received);
      break;
    case ResponseType::binary:
      data = base64_encode(transfer.received);
      break;
  }
  JsonValue out;
  out.set("url", effective != nullptr ? std::string(effective) : transfer.request.url);
  out.set("status", static_cast<std::int64_t>(status));
  out.set("ok", status >= 200 && status <= 299);
  out.set("headers", std::move(transfer.headers));
  out.set("data", std::move(data));
  return out;
}

std::expected<void, std::string> prepare(Transfer& transfer) {
  auto& request = transfer.request;
  transfer.easy = curl_easy_init();
  if (transfer.easy == nullptr) return std::unexpected(std::string("Network Error: failed to create a transfer"));
  CURL* easy = transfer.easy;
  curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.error.data());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(easy, CURLOPT_PRIVATE, &transfer);
  if (request.timeout_seconds > 0) {
    const auto ms = static_cast<long>(std::ceil(request.timeout_seconds * 1000));
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, std::max(ms, 1L));
  }

  bool has_content_type = false;
  for (const auto& [name, value] : request.headers) {
    has_content_type = has_content_type || lower(name) == "content-type";
    // "Name;" sends a header with an empty value; "Name:" would remove it.
    const std::string line = value.empty() ? name + ";" : name + ": " + value;
    transfer.header_list = curl_slist_append(transfer.header_list, line.c_str());
  }
  // Nothing the caller did not ask for: no guessed body type, no 100-continue round trip.
  if (!has_content_type) transfer.header_list = curl_slist_append(transfer.header_list, "Content-Type:");
  transfer.header_list = curl_slist_append(transfer.header_list, "Expect:");
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.header_list);

  const std::string& method = request.method;
  if (request.body) {
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body->data());
    if (method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
  } else if (method == "GET") {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  } else if (method == "HEAD") {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else if (method == "POST") {
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t{0});
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, "");
  } else {
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
  }
  return {};
}

std::string network_error(CURLcode code, const Transfer& transfer) {
  std::string text = "Network Error: ";
  text += curl_easy_strerror(code);
  if (transfer.error[0] != '\0') {
    text += ": ";
    text += transfer.error.data();
  }
  return text;
}

}  // namespace

std::expected<HttpRequest, std::string> read_http_request(const JsonValue& args) {
  HttpRequest request;
  auto url = text_argument(args, "url", fetch_command);
  if (!url) return std::unexpected(url.error());
  if (!starts_with_no_case(*url, "http://") && !starts_with_no_case(*url, "https://"))
    return std::unexpected("Not allowed to request " + *url + ": only http and https addresses");
  request.url = std::move(*url);

  if (member(args, "method") != nullptr) {
    auto method = text_argument(args, "method", fetch_command);
    if (!method || !is_token(*method)) return std::unexpected(argument_error(fetch_command, "method", "a method name"));
    request.method = *method;
    for (auto& c : request.method) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }

  if (const auto* headers = member(args, "headers")) {
    const auto* object = headers->as_object();
    if (object == nullptr) return std::unexpected(argument_error(fetch_command, "headers", "an object of texts"));
    for (const auto& [name, value] : *object) {
      const auto* text = value.as_string();
      if (text == nullptr || !is_token(name) || !is_header_value(*text))
        return std::unexpected("invalid header " + name + " of command " + std::string(fetch_command));
      request.headers.emplace_back(name, *text);
    }
  }

  if (const auto* body = member(args, "body")) {
    const auto* type = body->find("type");
    const auto* data = body->find("data");
    const auto* type_text = type == nullptr ? nullptr : type->as_string();
    const auto* data_text = data == nullptr ? nullptr : data->as_string();
    const auto body_error = [] {
      return std::unexpected(argument_error(fetch_command, "body", "{type: \"text\" or \"bytes\", data: text}"));
    };
    if (type_text == nullptr || data_text == nullptr) return body_error();
    if (*type_text == "text") {
      request.body = *data_text;
    } else if (*type_text == "bytes") {
      auto bytes = base64_decode(*data_text);
      if (!bytes) return body_error();
      request.body = std::move(*bytes);
    } else {
      return body_error();
    }
  }

  auto timeout = number_argument(args, "timeout", fetch_command);
  if (!timeout) return std::unexpected(timeout.error());
  if (*timeout) {
    if (!std::isfinite(**timeout) || **timeout < 0)
      return std::unexpected(argument_error(fetch_command, "timeout", "seconds (0 or more)"));
    request.timeout_seconds = **timeout;
  }

  if (member(args, "responseType") != nullptr) {
    auto type = text_argument(args, "responseType", fetch_command);
    if (type && *type == "json") {
      request.response_type = ResponseType::json;
    } else if (type && *type == "text") {
      request.response_type = ResponseType::text;
    } else if (type && *type == "binary") {
      request.response_type = ResponseType::binary;
    } else {
      return std::unexpected(argument_error(fetch_command, "responseType", "\"json\", \"text\" or \"binary\""));
    }
  }

  if (const auto* id = member(args, "id")) {
    const auto* number = id->as_unsigned();
    if (number == nullptr) return std::unexpected(argument_error(fetch_command, "id", "a whole number"));
    request.id = *number;
  }
  return request;
}

struct HttpService::Engine {
  CURLM* multi = nullptr;
  std::mutex mutex;
  std::vector<std::unique_ptr<Transfer>> incoming;  // under mutex
  std::vector<std::uint64_t> cancels;                // under mutex
  bool stopping = false;                             // under mutex
  std::list<std::unique_ptr<Transfer>> running;      // the engine thread's own
  std::thread thread;

  Engine() {
    static std::once_flag curl_ready;
    std::call_once(curl_ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    multi = curl_multi_init();
    thread = std::thread([this] { run(); });
  }

  ~Engine() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
    }
    curl_multi_wakeup(multi);
    thread.join();
    curl_multi_cleanup(multi);
  }

  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  void wake() {
    if (multi != nullptr) curl_multi_wakeup(multi);
  }

  void finish(std::list<std::unique_ptr<Transfer>>::iterator at, CommandResult result) {
    auto transfer = std::move(*at);
    running.erase(at);
    curl_multi_remove_handle(multi, transfer->easy);
    auto done = std::move(transfer->done);
    transfer.reset();
    if (done) done(std::move(result));
  }

  void start(std::unique_ptr<Transfer> transfer) {
    if (auto prepared = prepare(*transfer); !prepared) {
      if (transfer->done) transfer->done(std::unexpected(prepared.error()));
      return;
    }
    if (const CURLMcode added = curl_multi_add_handle(multi, transfer->easy); added != CURLM_OK) {
      if (transfer->done) transfer->done(std::unexpected("Network Error: " + std::string(curl_multi_strerror(added))));
      return;
    }
    running.push_back(std::move(transfer));
  }

  void run() {
    for (;;) {
      std::vector<std::unique_ptr<Transfer>> starting;
      std::vector<std::uint64_t> cancelling;
      bool stop = false;
      {
        std::lock_guard lock(mutex);
        starting.swap(incoming);
        cancelling.swap(cancels);
        stop = stopping;
      }
      for (auto& transfer : starting) start(std::move(transfer));
      for (auto it = running.begin(); it != running.end();) {
        const auto next = std::next(it);
        const auto& id = (*it)->request.id;
        if (stop || (id && std::ranges::find(cancelling, *id) != cancelling.end()))
          finish(it, std::unexpected(std::string(cancelled_text)));
        it = next;
      }
      if (stop) return;

      int active = 0;
      curl_multi_perform(multi, &active);
      int left = 0;
      while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        const auto it = std::ranges::find_if(running, [&](const auto& t) { return t->easy == message->easy_handle; });
        if (it == running.end()) continue;
        const CURLcode code = message->data.result;
        auto result = code == CURLE_OK ? reply_of(**it) : CommandResult(std::unexpected(network_error(code, **it)));
        finish(it, std::move(result));
      }
      curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
  }
};

HttpService::HttpService() : engine_(std::make_unique<Engine>()) {}
HttpService::~HttpService() = default;

void HttpService::fetch(HttpRequest request, Done done) {
  auto transfer = std::make_unique<Transfer>();
  transfer->request = std::move(request);
  transfer->done = std::move(done);
  {
    std::lock_guard lock(engine_->mutex);
    if (!engine_->stopping) engine_->incoming.push_back(std::move(transfer));
  }
  if (!transfer) {
    engine_->wake();
    return;
  }
  if (transfer->done) transfer->done(std::unexpected(std::string(cancelled_text)));
}

void HttpService::cancel(std::uint64_t id) {
  {
    std::lock_guard lock(engine_->mutex);
    engine_->cancels.push_back(id);
  }
  engine_->wake();
}

void add_http_commands(CommandTable& table, std::shared_ptr<HttpService> service) {
  table.add(std::string(fetch_command), [service](const JsonValue& args, Reply reply) {
    auto request = read_http_request(args);
    if (!request) {
      reply(std::unexpected(request.error()));
      return;
    }
    service->fetch(std::move(*request), [reply](CommandResult result) { reply(std::move(result)); });
  });
  table.add(std::string(cancel_command), [service](const JsonValue& args, Reply reply) {
    const auto* id = member(args, "id");
    const auto* number = id == nullptr ? nullptr : id->as_unsigned();
    if (number == nullptr) {
      reply(std::unexpected(argument_error(cancel_command, "id", "a whole number")));
      return;
    }
    service->cancel(*number);
    reply(JsonValue());
  });
}

}  // namespace app::shell::services
