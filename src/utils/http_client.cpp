#include "utils/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <list>
#include <mutex>
#include <thread>

namespace app::utils::http_client {
namespace {

// Loopback traffic (controller, single-instance route, test peers) never goes
// through a proxy the environment may name.
constexpr std::string_view loopback_hosts = "localhost,127.0.0.0/8,::1";
constexpr long redirect_limit = 10;
constexpr long receive_buffer_bytes = 512 * 1024;
// How long MultiClient's thread sleeps at most, with transfers running and without.
constexpr int busy_wait_ms = 1000;
constexpr int idle_wait_ms = 24 * 60 * 60 * 1000;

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

// The hosts no proxy is used for: loopback always, and whatever the environment
// exempts (setting the option replaces curl's own reading of NO_PROXY).
std::string no_proxy_hosts() {
  std::string hosts(loopback_hosts);
  const char* exempt = std::getenv("no_proxy");
  if (exempt == nullptr || *exempt == '\0') exempt = std::getenv("NO_PROXY");
  if (exempt != nullptr && *exempt != '\0') hosts.append(",").append(exempt);
  return hosts;
}

long whole_seconds(std::chrono::milliseconds limit) {
  return static_cast<long>(std::chrono::ceil<std::chrono::seconds>(limit).count());
}

// The rules every transfer runs under, whichever driver runs it.
void apply_policy(CURL* easy, const Request& request) {
  const bool controller = request.destination == Destination::controller;
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, controller ? "http" : "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  const bool follow = request.follow_redirects && !controller;
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, follow ? 1L : 0L);
  if (follow) curl_easy_setopt(easy, CURLOPT_MAXREDIRS, redirect_limit);
  if (controller) {
    // An empty proxy turns off the environment's too.
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
  } else {
    curl_easy_setopt(easy, CURLOPT_NOPROXY, no_proxy_hosts().c_str());
  }
  // Threads of a multi-threaded process must not get SIGALRM for name look-ups.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  if (request.total_timeout.count() > 0)
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(request.total_timeout.count()));
  if (request.connect_timeout.count() > 0)
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout.count()));
  if (request.decode_content) curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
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

class Transfer;

Error cancelled() { return Error{Error::Stage::cancelled, "the request was cancelled"}; }

struct PartReader {
  const BodyReader* reader;
  Transfer* transfer;
};

// One request on its easy handle, with everything libcurl points into while it
// runs. The request must outlive it; it never moves once prepared.
class Transfer {
 public:
  // Without a sink the reply body is collected into body().
  Transfer(const Request& request, const Sink* sink) : request_(request), sink_(sink) {}
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  CURL* easy() const { return easy_.get(); }
  std::string& body() { return body_; }

  std::expected<void, Error> prepare() {
    global_init();
    easy_.reset(curl_easy_init());
    if (!easy_) return std::unexpected(Error{Error::Stage::request, "failed to create an HTTP client"});
    CURL* easy = easy_.get();
    curl_easy_setopt(easy, CURLOPT_URL, request_.url.c_str());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_text_.data());
    // Large streamed bodies (downloads) move faster in large pieces; small
    // collected replies, of which many may run at once, keep curl's default.
    if (sink_ != nullptr) curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, receive_buffer_bytes);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    if (request_.stall_timeout.count() > 0 || request_.cancelled) {
      // libcurl's own low-speed limit starts only once an average over the
      // last seconds has fallen; the stall limit counts from the last byte.
      curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, on_progress);
      curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
      curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    }
    apply_policy(easy, request_);
    if (auto headers = set_headers(); !headers) return headers;
    set_method_and_body();
    return {};
  }

  // The transfer's outcome once libcurl is done with it.
  std::expected<Head, Error> outcome(CURLcode code) {
    if (refused_) return std::unexpected(Error{Error::Stage::aborted, *refused_});
    if (cancelled_) return std::unexpected(cancelled());
    if (stalled_) code = CURLE_OPERATION_TIMEDOUT;
    if (code != CURLE_OK) {
      long status = 0;
      curl_easy_getinfo(easy(), CURLINFO_RESPONSE_CODE, &status);
      // A redirect's own head is not the reply's head: the next hop failed before one arrived.
      const bool redirected = request_.follow_redirects && status >= 300 && status < 400;
      const bool had_head = head_delivered_ || (status != 0 && !redirected);
      return std::unexpected(Error{had_head ? Error::Stage::body : Error::Stage::request, failure_text(code)});
    }
    if (!deliver_head()) return std::unexpected(Error{Error::Stage::aborted, *refused_});
    return std::move(head_);
  }

 private:
  std::expected<void, Error> set_headers() {
    // Peers here do not answer "100 Continue"; waiting for it only adds a second.
    if (!append_header("Expect:")) return out_of_memory();
    bool has_content_type = false;
    for (const auto& [name, value] : request_.headers) {
      if (!is_header_name(name) || !is_header_value(value))
        return std::unexpected(Error{Error::Stage::request, "invalid header " + name});
      has_content_type = has_content_type || equal_no_case(name, "Content-Type");
      // "Name;" sends a header with an empty value; "Name:" would remove it.
      if (!append_header(value.empty() ? name + ";" : name + ": " + value)) return out_of_memory();
    }
    // A plain body goes out with the type the caller named, or none: never a guessed form type.
    if (request_.body && !has_content_type && !append_header("Content-Type:")) return out_of_memory();
    curl_easy_setopt(easy(), CURLOPT_HTTPHEADER, header_list_.get());
    return {};
  }

  bool append_header(const std::string& line) {
    curl_slist* grown = curl_slist_append(header_list_.get(), line.c_str());
    if (grown == nullptr) return false;
    static_cast<void>(header_list_.release());
    header_list_.reset(grown);
    return true;
  }

  static std::unexpected<Error> out_of_memory() {
    return std::unexpected(Error{Error::Stage::request, "failed to create an HTTP request"});
  }

  void set_method_and_body() {
    CURL* easy = easy_.get();
    const std::string& method = request_.method;
    if (!request_.form.empty()) {
      set_form();
    } else if (request_.body) {
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request_.body->size()));
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request_.body->data());
    } else if (method == "GET") {
      curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
      return;
    } else if (method == "HEAD") {
      curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
      return;
    } else if (method == "POST") {
      // An empty POST still declares its length.
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t{0});
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, "");
    }
    if (method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
  }

  void set_form() {
    mime_.reset(curl_mime_init(easy()));
    for (const auto& part : request_.form) {
      curl_mimepart* field = curl_mime_addpart(mime_.get());
      curl_mime_name(field, part.name.c_str());
      if (!part.file_name.empty()) curl_mime_filename(field, part.file_name.c_str());
      if (!part.content_type.empty()) curl_mime_type(field, part.content_type.c_str());
      if (part.reader) {
        auto& reader = part_readers_.emplace_back(std::make_unique<PartReader>(PartReader{&part.reader, this}));
        curl_mime_data_cb(field, -1, on_part_read, nullptr, nullptr, reader.get());
      } else {
        curl_mime_data(field, part.value.data(), part.value.size());
      }
    }
    curl_easy_setopt(easy(), CURLOPT_MIMEPOST, mime_.get());
  }

  std::string failure_text(CURLcode code) const {
    std::string text = curl_easy_strerror(code);
    if (stalled_) {
      text += ": nothing moved for " + std::to_string(whole_seconds(request_.stall_timeout)) + " seconds";
    } else if (error_text_[0] != '\0') {
      text.append(": ").append(error_text_.data());
    }
    return text;
  }

  // Called about once a second when nothing moves, more often while bytes flow.
  static int on_progress(void* user, curl_off_t received, curl_off_t, curl_off_t sent, curl_off_t) {
    auto& self = *static_cast<Transfer*>(user);
    if (self.request_.cancelled && self.request_.cancelled()) {
      self.cancelled_ = true;
      return 1;  // ends the transfer
    }
    if (self.request_.stall_timeout.count() == 0) return 0;
    const auto now = std::chrono::steady_clock::now();
    if (received + sent != self.moved_bytes_) {
      self.moved_bytes_ = received + sent;
      self.last_moved_ = now;
    } else if (now - self.last_moved_ >= self.request_.stall_timeout) {
      self.stalled_ = true;
      return 1;  // ends the transfer
    }
    return 0;
  }

  // Called before the first body byte and, for an empty body, after the transfer.
  bool deliver_head() {
    if (head_delivered_) return true;
    head_delivered_ = true;
    curl_easy_getinfo(easy(), CURLINFO_RESPONSE_CODE, &head_.status);
    curl_off_t length = -1;
    curl_easy_getinfo(easy(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (length >= 0) head_.content_length = static_cast<std::uint64_t>(length);
    char* effective = nullptr;
    curl_easy_getinfo(easy(), CURLINFO_EFFECTIVE_URL, &effective);
    head_.url = effective != nullptr ? std::string(effective) : request_.url;
    if (sink_ != nullptr && sink_->on_head) {
      if (auto accepted = sink_->on_head(head_); !accepted) {
        refused_ = accepted.error();
        return false;
      }
    }
    return true;
  }

  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& self = *static_cast<Transfer*>(user);
    self.last_moved_ = std::chrono::steady_clock::now();  // header bytes count as bytes that moved
    const std::string_view line(data, size * count);
    // Each reply of a redirect chain (and each interim reply) starts its own list.
    if (line.starts_with("HTTP/")) {
      self.head_.headers.clear();
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
      self.head_.headers.push_back({std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1)))});
    }
    return line.size();
  }

  static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& self = *static_cast<Transfer*>(user);
    if (!self.deliver_head()) return 0;
    const std::string_view chunk(data, size * count);
    if (self.sink_ == nullptr) {
      self.body_.append(chunk);
    } else if (self.sink_->on_data) {
      if (auto accepted = self.sink_->on_data(chunk); !accepted) {
        self.refused_ = accepted.error();
        return 0;
      }
    }
    return chunk.size();
  }

  static std::size_t on_part_read(char* buffer, std::size_t size, std::size_t count, void* user) {
    auto& part = *static_cast<PartReader*>(user);
    auto got = (*part.reader)(std::span<char>(buffer, size * count));
    if (!got) {
      part.transfer->refused_ = got.error();
      return CURL_READFUNC_ABORT;
    }
    return std::min(*got, size * count);
  }

  const Request& request_;
  const Sink* sink_;
  std::unique_ptr<CURL, EasyDeleter> easy_;
  std::unique_ptr<curl_slist, ListDeleter> header_list_;
  std::unique_ptr<curl_mime, MimeDeleter> mime_;
  std::vector<std::unique_ptr<PartReader>> part_readers_;
  std::array<char, CURL_ERROR_SIZE> error_text_{};
  Head head_;
  bool head_delivered_ = false;
  std::optional<std::string> refused_;  // a sink's or reader's failure text
  curl_off_t moved_bytes_ = 0;
  std::chrono::steady_clock::time_point last_moved_ = std::chrono::steady_clock::now();
  bool stalled_ = false;
  bool cancelled_ = false;
  std::string body_;
};

std::expected<Head, Error> perform(Transfer& transfer) {
  if (auto prepared = transfer.prepare(); !prepared) return std::unexpected(std::move(prepared.error()));
  return transfer.outcome(curl_easy_perform(transfer.easy()));
}

}  // namespace

bool is_header_name(std::string_view name) {
  static constexpr std::string_view extra = "!#$%&'*+-.^_`|~";
  // Plain ASCII on purpose: the process locale must not widen what a header name may hold.
  return !name.empty() && std::ranges::all_of(name, [](char c) {
    const bool letter_or_digit = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    return letter_or_digit || extra.find(c) != std::string_view::npos;
  });
}

bool is_header_value(std::string_view value) {
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

std::optional<std::string_view> Head::header(std::string_view name) const {
  for (const auto& entry : headers) {
    if (equal_no_case(entry.name, name)) return entry.value;
  }
  return std::nullopt;
}

std::expected<Response, Error> send(const Request& request) {
  Transfer transfer(request, nullptr);
  auto head = perform(transfer);
  if (!head) return std::unexpected(std::move(head.error()));
  return Response{std::move(*head), std::move(transfer.body())};
}

std::expected<Head, Error> stream(const Request& request, const Sink& sink) {
  Transfer transfer(request, &sink);
  return perform(transfer);
}

// --- MultiClient ---------------------------------------------------------------

struct MultiClient::Engine {
  struct Job {
    explicit Job(Request r, Done d, std::optional<std::uint64_t> t)
        : request(std::move(r)), done(std::move(d)), tag(t) {}
    Request request;
    Transfer transfer{request, nullptr};
    Done done;
    std::optional<std::uint64_t> tag;
  };
  using Jobs = std::list<std::unique_ptr<Job>>;

  CURLM* multi = nullptr;
  std::mutex mutex;
  std::vector<std::unique_ptr<Job>> incoming;  // under mutex
  std::vector<std::uint64_t> cancels;          // under mutex
  bool stopping = false;                       // under mutex
  Jobs running;                                // the engine thread's own
  std::thread thread;

  Engine() {
    global_init();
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

  static void answer(Job& job, std::expected<Response, Error> result) {
    if (auto done = std::move(job.done)) done(std::move(result));
  }

  void finish(Jobs::iterator at, std::expected<Response, Error> result) {
    auto job = std::move(*at);
    running.erase(at);
    curl_multi_remove_handle(multi, job->transfer.easy());
    answer(*job, std::move(result));
  }

  void begin(std::unique_ptr<Job> job) {
    if (auto prepared = job->transfer.prepare(); !prepared) return answer(*job, std::unexpected(prepared.error()));
    if (const CURLMcode added = curl_multi_add_handle(multi, job->transfer.easy()); added != CURLM_OK)
      return answer(*job, std::unexpected(Error{Error::Stage::request, curl_multi_strerror(added)}));
    running.push_back(std::move(job));
  }

  void collect_finished() {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      const auto it = std::ranges::find_if(running, [&](const auto& job) { return job->transfer.easy() == message->easy_handle; });
      if (it == running.end()) continue;
      auto head = (*it)->transfer.outcome(message->data.result);
      auto result = head ? std::expected<Response, Error>(Response{std::move(*head), std::move((*it)->transfer.body())})
                         : std::unexpected(std::move(head.error()));
      finish(it, std::move(result));
    }
  }

  void run() {
    for (;;) {
      std::vector<std::unique_ptr<Job>> starting;
      std::vector<std::uint64_t> cancelling;
      bool stop = false;
      {
        std::lock_guard lock(mutex);
        starting.swap(incoming);
        cancelling.swap(cancels);
        stop = stopping;
      }
      for (auto& job : starting) {
        if (stop)
          answer(*job, std::unexpected(cancelled()));
        else
          begin(std::move(job));
      }
      for (auto it = running.begin(); it != running.end();) {
        const auto next = std::next(it);
        const auto& tag = (*it)->tag;
        if (stop || (tag && std::ranges::find(cancelling, *tag) != cancelling.end()))
          finish(it, std::unexpected(cancelled()));
        it = next;
      }
      if (stop) return;

      int active = 0;
      curl_multi_perform(multi, &active);
      collect_finished();
      // While transfers run, at least once a second (their stall limits are checked as libcurl
      // reports progress); with none, only a new job, a cancel or the end wakes the thread.
      curl_multi_poll(multi, nullptr, 0, running.empty() ? idle_wait_ms : busy_wait_ms, nullptr);
    }
  }
};

MultiClient::MultiClient() : engine_(std::make_unique<Engine>()) {}
MultiClient::~MultiClient() = default;

void MultiClient::start(Request request, Done done, std::optional<std::uint64_t> tag) {
  auto job = std::make_unique<Engine::Job>(std::move(request), std::move(done), tag);
  {
    std::lock_guard lock(engine_->mutex);
    if (!engine_->stopping) engine_->incoming.push_back(std::move(job));
  }
  if (!job) {
    curl_multi_wakeup(engine_->multi);
    return;
  }
  // The client is ending: the transfer never starts.
  Engine::answer(*job, std::unexpected(cancelled()));
}

void MultiClient::cancel(std::uint64_t tag) {
  {
    std::lock_guard lock(engine_->mutex);
    engine_->cancels.push_back(tag);
  }
  curl_multi_wakeup(engine_->multi);
}

}  // namespace app::utils::http_client
