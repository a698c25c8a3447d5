#pragma once
// Whether a local port can be bound right now. The port set's rules run on
// this interface, so they can be tried without real sockets.
#include <cstdint>
#include <expected>
#include <memory>

namespace app::platform {

enum class IpFamily { v6, v4 };

enum class ProbeFailure {
  unavailable,         // the bind failed: the port is in use or refused
  family_unsupported,  // the host has no such address family
};

class PortProbes {
 public:
  virtual ~PortProbes() = default;
  // Binds a TCP listener to the family's any-address and the port (0: the
  // system picks), reads the bound port and closes it again.
  virtual std::expected<std::uint16_t, ProbeFailure> bind_tcp(IpFamily family, std::uint16_t port) = 0;
  // The same with a UDP socket.
  virtual std::expected<std::uint16_t, ProbeFailure> bind_udp(IpFamily family, std::uint16_t port) = 0;
};

// Real sockets; every socket is closed before the call returns.
std::shared_ptr<PortProbes> make_socket_probes();

}  // namespace app::platform
