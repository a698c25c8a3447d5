/*
 * Tests a port by really taking it: bind_any opens a socket, binds it to the family's any-address
 * and reads back the port it got. SocketProbes only picks the socket type, so TCP and UDP share
 * one path. The answer holds for the moment of the probe, since another process may take the port
 * right after.
 */
#include "platform/port_probes.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>

#include "platform/descriptor.h"

namespace app::platform {
namespace {

// Kept apart from other failures so that a host without IPv6, say, is not mistaken for one whose
// port is taken.
bool family_error(int code) { return code == EAFNOSUPPORT || code == EPFNOSUPPORT; }

std::expected<std::uint16_t, ProbeFailure> bind_any(int type, IpFamily family, std::uint16_t port) {
  const int domain = family == IpFamily::v6 ? AF_INET6 : AF_INET;
  const Descriptor socket(::socket(domain, type | SOCK_CLOEXEC, 0));
  if (!socket.valid()) {
    return std::unexpected(family_error(errno) ? ProbeFailure::family_unsupported : ProbeFailure::unavailable);
  }
  if (type == SOCK_STREAM) {
    // As a listening server binds: a port whose last connection lingers in
    // TIME_WAIT counts as free, one with a listener does not.
    const int on = 1;
    ::setsockopt(socket.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  }
  sockaddr_storage address{};
  socklen_t length = 0;
  if (family == IpFamily::v6) {
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
    v6->sin6_family = AF_INET6;
    v6->sin6_addr = in6addr_any;
    v6->sin6_port = htons(port);
    length = sizeof(sockaddr_in6);
  } else {
    auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
    v4->sin_family = AF_INET;
    v4->sin_addr.s_addr = htonl(INADDR_ANY);
    v4->sin_port = htons(port);
    length = sizeof(sockaddr_in);
  }
  if (::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), length) != 0) {
    return std::unexpected(family_error(errno) ? ProbeFailure::family_unsupported : ProbeFailure::unavailable);
  }
  // Under SO_REUSEADDR a bind can succeed beside another bound socket that is not listening yet,
  // so listening is part of the test for TCP.
  if (type == SOCK_STREAM && ::listen(socket.get(), 1) != 0) return std::unexpected(ProbeFailure::unavailable);
  // For port 0 the system chose the number, and only getsockname tells which.
  sockaddr_storage bound{};
  socklen_t bound_length = sizeof bound;
  if (::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&bound), &bound_length) != 0)
    return std::unexpected(ProbeFailure::unavailable);
  const std::uint16_t bound_port = bound.ss_family == AF_INET6
                                       ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                       : reinterpret_cast<sockaddr_in*>(&bound)->sin_port;
  // The field is in network order: 8080 is stored as the bytes 1F 90, which a little-endian host
  // would read as 36895 without ntohs.
  return ntohs(bound_port);
}

class SocketProbes final : public PortProbes {
 public:
  std::expected<std::uint16_t, ProbeFailure> bind_tcp(IpFamily family, std::uint16_t port) override {
    return bind_any(SOCK_STREAM, family, port);
  }
  std::expected<std::uint16_t, ProbeFailure> bind_udp(IpFamily family, std::uint16_t port) override {
    return bind_any(SOCK_DGRAM, family, port);
  }
};

}  // namespace

std::shared_ptr<PortProbes> make_socket_probes() { return std::make_shared<SocketProbes>(); }

}  // namespace app::platform
