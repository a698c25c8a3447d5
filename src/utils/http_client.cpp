#include "utils/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>

namespace app::utils::http_client {
namespace {

// Loopback traffic (controller, single-instance probe, test peers) never goes
// through a proxy the environment may name.
constexpr const char* loopback_no_proxy = "localhost,127.0.0.0/8,::1";
constexpr long receive_buffer_bytes = 512 * 1024;

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool equal_no_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct MimeDeleter {
  void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};

// Everything the callbacks of one transfer share.
struct Transfer {
  CURL* easy = nullptr;
  const Sink* sink = nullptr;
  Head head;
  bool head_delivered = false;
  std::optional<std::string> refused;  // a sink's or reader's failure text

  // Called before the first body byte and, for an empty body, after the transfer.
  bool deliver_head() {
    if (head_delivered) return true;
    head_delivered = true;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &head.status);
    curl_off_t length = -1;
    curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (length >= 0) head.content_length = static_cast<std::uint64_t>(length);
    if (sink != nullptr && sink->on_head) {
      if (auto accepted = sink->on_head(head); !accepted) {
        refused = accepted.error();
        return false;
      }
    }
    return true;
  }
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  // Each reply of a redirect chain (and each interim reply) starts its own list.
  if (line.starts_with("HTTP/")) {
    transfer.head.headers.clear();
  } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
    transfer.head.headers.push_back({std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1)))});
  }
  return size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  if (!transfer.deliver_head()) return 0;
  const std::string_view chunk(data, size * count);
  if (transfer.sink != nullptr && transfer.sink->on_data) {
    if (auto accepted = transfer.sink->on_data(chunk); !accepted) {
      transfer.refused = accepted.error();
      return 0;
    }
  }
  return chunk.size();
}

struct ReaderContext {
  const BodyReader* reader = nullptr;
  Transfer* transfer = nullptr;
};

std::size_t on_part_read(char* buffer, std::size_t size, std::size_t count, void* user) {
  auto& context = *static_cast<ReaderContext*>(user);
  auto got = (*context.reader)(std::span<char>(buffer, size * count));
  if (!got) {
    context.transfer->refused = got.error();
    return CURL_READFUNC_ABORT;
  }
  return std::min(*got, size * count);
}

long seconds_of(std::chrono::milliseconds limit) {
  return static_cast<long>(std::chrono::ceil<std::chrono::seconds>(limit).count());
}

std::expected<Head, Error> perform(const Request& request, const Sink* sink, std::string* collected) {
  global_init();
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) return std::unexpected(Error{Error::Stage::request, "failed to create an HTTP client"});
  CURL* handle = easy.get();

  Transfer transfer;
  transfer.easy = handle;
  Sink collecting;
  if (collected != nullptr) {
    collecting.on_data = [collected](std::string_view chunk) -> std::expected<void, std::string> {
      collected->append(chunk);
      return {};
    };
    sink = &collecting;
  }
  transfer.sink = sink;

  char error_text[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_NOPROXY, loopback_no_proxy);
  curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, receive_buffer_bytes);
  if (request.follow_redirects) {
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 10L);
  }
  if (request.total_timeout.count() > 0)
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(request.total_timeout.count()));
  if (request.connect_timeout.count() > 0)
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout.count()));
  if (request.stall_timeout.count() > 0) {
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, seconds_of(request.stall_timeout));
  }
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);

  // Peers here do not answer "100 Continue"; waiting for it only adds a second.
  curl_slist* raw_headers = curl_slist_append(nullptr, "Expect:");
  std::unique_ptr<curl_slist, ListDeleter> headers(raw_headers);
  for (const auto& header : request.headers) {
    const std::string line = header.name + ": " + header.value;
    if (curl_slist* grown = curl_slist_append(headers.get(), line.c_str())) {
      headers.release();
      headers.reset(grown);
    }
  }
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());

  std::unique_ptr<curl_mime, MimeDeleter> mime;
  std::vector<std::unique_ptr<ReaderContext>> readers;
  if (!request.form.empty()) {
    mime.reset(curl_mime_init(handle));
    for (const auto& part : request.form) {
      curl_mimepart* field = curl_mime_addpart(mime.get());
      curl_mime_name(field, part.name.c_str());
      if (!part.file_name.empty()) curl_mime_filename(field, part.file_name.c_str());
      if (!part.content_type.empty()) curl_mime_type(field, part.content_type.c_str());
      if (part.reader) {
        auto& context = readers.emplace_back(std::make_unique<ReaderContext>(ReaderContext{&part.reader, &transfer}));
        curl_mime_data_cb(field, -1, on_part_read, nullptr, nullptr, context.get());
      } else {
        curl_mime_data(field, part.value.data(), part.value.size());
      }
    }
    curl_easy_setopt(handle, CURLOPT_MIMEPOST, mime.get());
  } else if (request.body) {
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body->data());
  }
  if (request.method == "GET" && !request.body && request.form.empty()) {
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
  } else if (request.method == "HEAD") {
    curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
  } else if (request.method != "POST") {
    curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }

  const CURLcode code = curl_easy_perform(handle);
  if (transfer.refused) return std::unexpected(Error{Error::Stage::aborted, *transfer.refused});
  if (code != CURLE_OK) {
    std::string text = error_text[0] != '\0' ? std::string(error_text) : std::string(curl_easy_strerror(code));
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    // A redirect's own head is not the reply's head: the next hop failed before one arrived.
    const bool redirected = request.follow_redirects && status >= 300 && status < 400;
    const bool had_head = transfer.head_delivered || (status != 0 && !redirected);
    return std::unexpected(Error{had_head ? Error::Stage::body : Error::Stage::request, std::move(text)});
  }
  if (!transfer.deliver_head()) return std::unexpected(Error{Error::Stage::aborted, *transfer.refused});
  return std::move(transfer.head);
}

}  // namespace

std::optional<std::string_view> Head::header(std::string_view name) const {
  for (const auto& entry : headers) {
    if (equal_no_case(entry.name, name)) return entry.value;
  }
  return std::nullopt;
}

std::expected<Response, Error> send(const Request& request) {
  Response response;
  auto head = perform(request, nullptr, &response.body);
  if (!head) return std::unexpected(std::move(head.error()));
  response.head = std::move(*head);
  return response;
}

std::expected<Head, Error> stream(const Request& request, const Sink& sink) { return perform(request, &sink, nullptr); }

}  // namespace app::utils::http_client
