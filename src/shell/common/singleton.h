#pragma once
// One running instance per machine. A starting process binds the fixed
// loopback port; when it is taken it asks the holder whether it is a running
// instance. The running instance serves that question and brings its window up.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>

#include "runtime/asio.h"

namespace app::shell::singleton {

inline constexpr std::uint16_t singleton_port = 12345;
inline constexpr std::string_view exist_path = "/singleton/exist";

// What the probe met at the port.
struct ProbeOutcome {
  enum class Kind {
    refused,   // nobody listens: the connection was refused
    failed,    // a listener was reached but the exchange failed; text is the error
    answered,  // an HTTP answer arrived; text is its body
  };
  Kind kind = Kind::refused;
  std::string text;
};

// Success means no running instance answered and start-up goes on; a failure
// (its text is never shown) means another instance runs.
std::expected<void, std::string> probe_verdict(const ProbeOutcome& outcome);

// Sends GET /singleton/exist to 127.0.0.1:port on the worker pool and waits
// for the outcome, giving up after limit (a failed exchange).
ProbeOutcome probe(std::uint16_t port, std::chrono::milliseconds limit = std::chrono::seconds(5));

// probe and probe_verdict together, logging the case of a foreign holder.
std::expected<void, std::string> check_singleton(std::uint16_t port);

// Binds and listens on 127.0.0.1:port (address reuse on, so a port in
// TIME_WAIT after an earlier run is not mistaken for a holder).
std::expected<runtime::asio::ip::tcp::acceptor, std::string> bind_port(std::uint16_t port);

// Serves /singleton/exist (any method, any query) on the bound acceptor from
// the worker pool for the rest of the process: calls on_exist, then answers
// "ok". Other paths get 404. Runs until the acceptor fails.
void run_server(runtime::asio::ip::tcp::acceptor acceptor, std::function<void()> on_exist);

// Binds the port itself first, logging "error binding to ..." when it cannot.
void run_server(std::uint16_t port, std::function<void()> on_exist);

}  // namespace app::shell::singleton
