#pragma once
// The four local ports of the two cores, each chosen among free ports on its
// first request and then kept for the life of the process.
#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "platform/port_probes.h"
#include "utils/crypto.h"

namespace app::enhance::port {

// The port set probes through the platform's sockets (or a test's double).
using platform::IpFamily;
using platform::make_socket_probes;
using platform::PortProbes;
using platform::ProbeFailure;

// The single-instance guard's port; never handed out.
inline constexpr std::uint16_t singleton_port = 12345;
inline constexpr std::uint16_t first_candidate = 15000;
inline constexpr std::uint16_t last_candidate = 24999;
inline constexpr int attempts_per_phase = 10;

// A port that was free when probed and is not excluded, or nothing: first up
// to 10 random candidates in 15000..24999 (an excluded draw is drawn again and
// does not count), each free for TCP on [::] and 0.0.0.0 and for UDP; then up
// to 10 ports the system assigns ([::] first, then 0.0.0.0) that are also free
// for UDP. A host without IPv6 skips the IPv6 probes.
std::optional<std::uint16_t> pick_unused_port(std::span<const std::uint16_t> excluded, PortProbes& probes,
                                              const utils::crypto::RandomWords& random);

// The port the bound TCP listener reports, or nothing.
std::optional<std::uint16_t> probe_tcp_port(PortProbes& probes, IpFamily family, std::uint16_t port);

// True when port can be bound for UDP on [::] (where the host has IPv6) and 0.0.0.0.
bool probe_udp_port(PortProbes& probes, std::uint16_t port);

class PortSet {
 public:
  enum Slot : std::size_t { proxy, controller, extra_proxy, extra_controller };
  // Used when no free port is found; not probed.
  static constexpr std::array<std::uint16_t, 4> fallbacks{7890, 9090, 7891, 9091};

  PortSet(std::shared_ptr<PortProbes> probes, utils::crypto::RandomWords random);

  // The process-wide set, with real sockets and the per-thread secure generator.
  static PortSet& global();

  // The slot's port, chosen on the first request. Fails only when the set's
  // lock is not obtained within 1 s; the slot then stays as it was.
  std::expected<std::uint16_t, std::string> get(Slot slot);
  std::expected<std::uint16_t, std::string> get_proxy_port() { return get(proxy); }
  std::expected<std::uint16_t, std::string> get_controller_port() { return get(controller); }
  std::expected<std::uint16_t, std::string> get_extra_proxy_port() { return get(extra_proxy); }
  std::expected<std::uint16_t, std::string> get_extra_controller_port() { return get(extra_controller); }

 private:
  std::timed_mutex mutex_;
  std::array<std::optional<std::uint16_t>, 4> slots_;
  std::shared_ptr<PortProbes> probes_;
  utils::crypto::RandomWords random_;
};

// The global set's getters.
std::expected<std::uint16_t, std::string> get_proxy_port();
std::expected<std::uint16_t, std::string> get_controller_port();
std::expected<std::uint16_t, std::string> get_extra_proxy_port();
std::expected<std::uint16_t, std::string> get_extra_controller_port();

}  // namespace app::enhance::port
