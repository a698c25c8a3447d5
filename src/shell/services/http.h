#pragma once
// The page's HTTP client ("http|fetch", "http|cancel"): any method,
// headers, a text or byte body, a time limit and the reply read as JSON, text
// or bytes. It is not bound by the page's origin rules; the outbound HTTP stack
// speaks only http and https and checks TLS peers against the system's trust
// store. Transfers run on the stack's own thread, so a slow server holds no
// shared pool thread and a cancel takes effect at once.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/common/command_table.h"
#include "utils/http_client.h"

namespace app::shell::services {

enum class ResponseType { json, text, binary };

struct HttpRequest {
  utils::http_client::Request transfer;
  ResponseType response_type = ResponseType::json;
  std::optional<std::uint64_t> id;  // the page's handle for a cancel
};

// Reads and checks the arguments of "http|fetch".
std::expected<HttpRequest, std::string> read_http_request(const JsonValue& args);

// The text of a fetch that was cancelled.
inline constexpr std::string_view cancelled_text = "Request cancelled";

class HttpService {
 public:
  using Done = std::function<void(CommandResult)>;

  // done gets {url, status, ok, headers, data} for any status that arrived, or
  // a text beginning "Network Error: " when none did. Called on the client's
  // thread. Open transfers end with cancelled_text when the service goes.
  void fetch(HttpRequest request, Done done);
  // Ends every open transfer with this id; done gets cancelled_text.
  void cancel(std::uint64_t id);

 private:
  utils::http_client::MultiClient client_;
};

void add_http_commands(CommandTable& table, std::shared_ptr<HttpService> service);

}  // namespace app::shell::services
