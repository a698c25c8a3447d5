/*
 * Carries out the page's HTTP requests and shapes the replies as JSON. A fetch command passes
 * through read_http_request, which checks the arguments and builds an HttpRequest;
 * HttpService::fetch hands its transfer to the client, and the client's callback turns the outcome
 * into a result with reply_of or into an error text. A cancel command reaches the same service and
 * names its transfers by the id the page gave with the fetch.
 */
#include "shell/services/http.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

#include "records/json.h"
#include "shell/services/base64.h"
#include "text/utf8.h"

namespace app::shell::services {
namespace {

namespace http = utils::http_client;

// Used both to register the command and in the argument errors, so the two cannot drift apart.
constexpr std::string_view fetch_command = "http|fetch";
constexpr std::string_view cancel_command = "http|cancel";

struct FetchBody {
  std::string type;  // "text" or "bytes"
  std::string data;  // the text, or the bytes in base64
};

// The unnamed pointer parameter carries no data; its type alone picks the overload for the struct
// being read.
constexpr auto describe(const FetchBody*) {
  return records::record("fetch body", records::Absent::skip, records::field("type", &FetchBody::type),
                         records::field("data", &FetchBody::data));
}

struct FetchArguments {
  std::string url;
  std::optional<std::string> method;
  std::optional<std::map<std::string, std::string>> headers;
  std::optional<FetchBody> body;
  std::optional<double> timeout;  // seconds; 0: no limit
  std::optional<std::string> response_type;
  std::optional<std::uint64_t> id;
};

// The strings are the keys the page sends, so responseType there fills response_type here.
// Renaming a string changes what the page must send.
constexpr auto describe(const FetchArguments*) {
  using records::field;
  return records::record("fetch arguments", records::Absent::skip, field("url", &FetchArguments::url),
                         field("method", &FetchArguments::method), field("headers", &FetchArguments::headers),
                         field("body", &FetchArguments::body), field("timeout", &FetchArguments::timeout),
                         field("responseType", &FetchArguments::response_type), field("id", &FetchArguments::id));
}

struct CancelArguments {
  std::uint64_t id = 0;
};

constexpr auto describe(const CancelArguments*) {
  return records::record("cancel arguments", records::Absent::skip, records::field("id", &CancelArguments::id));
}

bool starts_with_no_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string upper(std::string_view text) {
  std::string out(text);
  for (auto& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Bytes that fail to decode fall through to the same error as an unknown type, so the page gets
// one text describing the whole expected form.
std::expected<std::string, std::string> body_bytes(const FetchBody& body) {
  if (body.type == "text") return body.data;
  if (body.type == "bytes") {
    if (auto bytes = base64_decode(body.data)) return std::move(*bytes);
  }
  return std::unexpected(argument_error(fetch_command, "body", "{type: \"text\" or \"bytes\", data: text}"));
}

// A missing name means JSON; an unknown one is an error rather than a silent default.
std::expected<ResponseType, std::string> response_type_of(const std::optional<std::string>& name) {
  if (!name || *name == "json") return ResponseType::json;
  if (*name == "text") return ResponseType::text;
  if (*name == "binary") return ResponseType::binary;
  return std::unexpected(argument_error(fetch_command, "responseType", "\"json\", \"text\" or \"binary\""));
}

// The reply's headers as the page sees them: lower-case names, repeats joined with ", ".
JsonValue page_headers(const std::vector<http::Header>& headers) {
  JsonValue out = JsonValue::Object{};
  for (const auto& header : headers) {
    // Lowered before the lookup, so "Vary: a" followed by "vary: b" ends as one entry, vary with
    // "a, b".
    const std::string name = lower(header.name);
    const std::string value = text::utf8::repaired(header.value);
    // The joined text is built as a new string before set replaces the value that known points to.
    if (const auto* known = out.find(name); known != nullptr && known->as_string() != nullptr) {
      out.set(name, *known->as_string() + ", " + value);
    } else {
      out.set(name, value);
    }
  }
  return out;
}

// Builds the page's reply for any status that arrived, so a 404 is a result with ok false, not an
// error. With the JSON type an empty body leaves data as a default JsonValue, without a parse
// attempt.
CommandResult reply_of(ResponseType type, http::Response response) {
  JsonValue data;
  switch (type) {
    case ResponseType::json:
      // A body that is no JSON (an error page) reaches the page as its text, for the page to judge.
      if (!response.body.empty()) {
        auto parsed = records::from_json<JsonValue>(response.body);
        data = parsed ? std::move(*parsed) : JsonValue(text::utf8::repaired(response.body));
      }
      break;
    case ResponseType::text:
      data = text::utf8::repaired(response.body);
      break;
    case ResponseType::binary:
      data = base64_encode(response.body);
      break;
  }
  const long status = response.head.status;
  JsonValue out;
  out.set("url", std::move(response.head.url));
  out.set("status", static_cast<std::int64_t>(status));
  out.set("ok", status >= 200 && status <= 299);
  out.set("headers", page_headers(response.head.headers));
  out.set("data", std::move(data));
  return out;
}

}  // namespace

// Checks the arguments one after another and returns the text of the first failure; nothing is
// sent from here. Options the page leaves out keep the defaults of the transfer.
std::expected<HttpRequest, std::string> read_http_request(const JsonValue& args) {
  auto arguments = read_arguments<FetchArguments>(args, fetch_command);
  if (!arguments) return std::unexpected(std::move(arguments.error()));
  HttpRequest request;
  auto& transfer = request.transfer;
  // Tested before the move below, since the refusal still quotes the address. An address without a
  // scheme is refused too.
  if (!starts_with_no_case(arguments->url, "http://") && !starts_with_no_case(arguments->url, "https://"))
    return std::unexpected("Not allowed to request " + arguments->url + ": only http and https addresses");
  transfer.url = std::move(arguments->url);
  transfer.follow_redirects = true;
  transfer.decode_content = true;

  if (arguments->method) {
    // HTTP gives method names and header names the same token grammar, so one check serves both.
    if (!http::is_header_name(*arguments->method))
      return std::unexpected(argument_error(fetch_command, "method", "a method name"));
    transfer.method = upper(*arguments->method);
  }

  // Absent headers become an empty map and the loop does nothing. The name is a map key and
  // therefore const, so it is copied while the value is moved.
  for (auto& [name, value] : arguments->headers.value_or(std::map<std::string, std::string>{})) {
    // One bad header refuses the whole request instead of being dropped unnoticed.
    if (!http::is_header_name(name) || !http::is_header_value(value))
      return std::unexpected("invalid header " + name + " of command " + std::string(fetch_command));
    transfer.headers.push_back({name, std::move(value)});
  }

  if (arguments->body) {
    auto bytes = body_bytes(*arguments->body);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    transfer.body = std::move(*bytes);
  }

  const double seconds = arguments->timeout.value_or(0);
  // The finite test is needed besides the comparison, because NaN < 0 is false.
  if (!std::isfinite(seconds) || seconds < 0)
    return std::unexpected(argument_error(fetch_command, "timeout", "seconds (0 or more)"));
  // Zero or no timeout leaves total_timeout untouched. Rounding goes up, so 1.5 gives 1500 ms and
  // 0.0004 gives 1 ms; cutting off the fraction would turn that short limit into 0.
  if (seconds > 0) {
    // Capped far beyond any real wait, so the conversion cannot overflow.
    const auto milliseconds = static_cast<std::int64_t>(std::min(std::ceil(seconds * 1000), 1e15));
    transfer.total_timeout = std::chrono::milliseconds(std::max<std::int64_t>(milliseconds, 1));
  }

  auto type = response_type_of(arguments->response_type);
  if (!type) return std::unexpected(std::move(type.error()));
  request.response_type = *type;
  request.id = arguments->id;
  return request;
}

// The transfer is moved out while type and id are read in the same call. Their order does not
// matter, because the move touches only the transfer member.
void HttpService::fetch(HttpRequest request, Done done) {
  client_.start(
      std::move(request.transfer),
      [type = request.response_type, done = std::move(done)](std::expected<http::Response, http::Error> result) {
        // Calling an empty std::function would throw, so without a receiver the result is dropped.
        if (!done) return;
        if (result) return done(reply_of(type, std::move(*result)));
        // Told apart from real failures, so the page sees cancelled_text without the "Network
        // Error: " prefix.
        if (result.error().stage == http::Error::Stage::cancelled)
          return done(std::unexpected(std::string(cancelled_text)));
        done(std::unexpected("Network Error: " + result.error().text));
      },
      request.id);
}

void HttpService::cancel(std::uint64_t id) { client_.cancel(id); }

// Both handlers hold a shared pointer to the one service, which keeps it alive as long as they
// exist and lets a cancel reach the transfers a fetch started.
void add_http_commands(CommandTable& table, std::shared_ptr<HttpService> service) {
  table.add(std::string(fetch_command), [service](const JsonValue& args, Reply reply) {
    auto request = read_http_request(args);
    // A refused request is answered right here, before any transfer starts.
    if (!request) return reply(std::unexpected(request.error()));
    service->fetch(std::move(*request), [reply](CommandResult result) { reply(std::move(result)); });
  });
  table.add(std::string(cancel_command), [service](const JsonValue& args, Reply reply) {
    auto arguments = read_arguments<CancelArguments>(args, cancel_command);
    if (!arguments) return reply(std::unexpected(arguments.error()));
    service->cancel(arguments->id);
    // Answers the cancel command itself, with an empty value; the cancelled fetch is answered
    // through its own reply.
    reply(JsonValue());
  });
}

}  // namespace app::shell::services
