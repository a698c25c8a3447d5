/*
 * Chooses local ports by binding sockets and remembers the choice per slot. A request takes the
 * set's lock, returns the slot's port if it has one, and otherwise gathers the ports to avoid and
 * runs a two-phase search. The first phase tries random candidates from a fixed range, the second
 * takes what the system assigns. If both come up empty, the slot gets its fixed fallback.
 */
#include "enhance/port.h"

#include <algorithm>
#include <vector>

#include "runtime/process_wide.h"
#include "runtime/timed_lock.h"

namespace app::enhance::port {
namespace {

bool contains(std::span<const std::uint16_t> ports, std::uint16_t port) {
  return std::ranges::find(ports, port) != ports.end();
}

// A family the host does not have is no reason to refuse a port.
bool free_or_absent(const std::expected<std::uint16_t, ProbeFailure>& bound, IpFamily family) {
  return bound.has_value() || (family == IpFamily::v6 && bound.error() == ProbeFailure::family_unsupported);
}

// Both ends of the range can be drawn: the span is 24999 - 15000 + 1 = 10000, so the offset runs
// from 0 to 9999.
std::uint16_t draw_candidate(const utils::crypto::RandomWords& random) {
  constexpr std::uint64_t span = last_candidate - first_candidate + 1;
  return static_cast<std::uint16_t>(first_candidate + utils::crypto::uniform_below(random, span));
}

std::shared_ptr<PortSet> make_global_set() {
  return std::make_shared<PortSet>(make_socket_probes(), utils::crypto::thread_rng());
}

// With constinit this needs no run-time initialisation, so its use doesn't depend on the order of
// static initialisers.
constinit runtime::ProcessWide<PortSet> global_set{"the port set", make_global_set};

}  // namespace

std::optional<std::uint16_t> probe_tcp_port(PortProbes& probes, IpFamily family, std::uint16_t port) {
  auto bound = probes.bind_tcp(family, port);
  if (!bound) return std::nullopt;
  return *bound;
}

bool probe_udp_port(PortProbes& probes, std::uint16_t port) {
  return free_or_absent(probes.bind_udp(IpFamily::v6, port), IpFamily::v6) &&
         free_or_absent(probes.bind_udp(IpFamily::v4, port), IpFamily::v4);
}

std::optional<std::uint16_t> pick_unused_port(std::span<const std::uint16_t> excluded, PortProbes& probes,
                                              const utils::crypto::RandomWords& random) {
  for (int attempt = 0; attempt < attempts_per_phase; ++attempt) {
    // The redraw has no limit of its own, so excluded must leave part of the candidate range free.
    // The set passes four ports at most: the guard's and those of three other slots.
    std::uint16_t candidate = draw_candidate(random);
    while (contains(excluded, candidate)) candidate = draw_candidate(random);
    // The checks stop at the first failure, and only IPv6 may be absent; IPv4 must really bind.
    if (free_or_absent(probes.bind_tcp(IpFamily::v6, candidate), IpFamily::v6) &&
        probes.bind_tcp(IpFamily::v4, candidate).has_value() && probe_udp_port(probes, candidate))
      return candidate;
  }
  for (int attempt = 0; attempt < attempts_per_phase; ++attempt) {
    // Port 0 asks the system to pick a free port, and the probe returns the number it picked.
    auto assigned = probe_tcp_port(probes, IpFamily::v6, 0);
    if (!assigned) assigned = probe_tcp_port(probes, IpFamily::v4, 0);
    // Unlike in the first phase, an excluded port here uses up one of the ten attempts.
    if (!assigned || contains(excluded, *assigned)) continue;
    if (probe_udp_port(probes, *assigned)) return *assigned;
  }
  return std::nullopt;
}

PortSet::PortSet(std::shared_ptr<PortProbes> probes, utils::crypto::RandomWords random)
    : probes_(std::move(probes)), random_(std::move(random)) {}

PortSet& PortSet::global() { return global_set.get(); }

std::expected<std::uint16_t, std::string> PortSet::get(Slot slot) {
  auto guard = runtime::lock_within(mutex_, "the port set");
  if (!guard) return std::unexpected(guard.error());
  // A chosen port is returned without being probed again, so it stays the same after something has
  // bound it.
  if (slots_[slot]) return *slots_[slot];
  // The lock stays held for the whole choice, so two first requests never
  // choose the same port.
  std::vector<std::uint16_t> excluded{singleton_port};
  for (std::size_t other = 0; other < slots_.size(); ++other) {
    if (other != slot && slots_[other]) excluded.push_back(*slots_[other]);
  }
  // A fallback is stored like a found port, so later requests return it instead of searching
  // again.
  const std::uint16_t port = pick_unused_port(excluded, *probes_, random_).value_or(fallbacks[slot]);
  slots_[slot] = port;
  return port;
}

std::expected<std::uint16_t, std::string> get_proxy_port() { return PortSet::global().get_proxy_port(); }
std::expected<std::uint16_t, std::string> get_controller_port() { return PortSet::global().get_controller_port(); }
std::expected<std::uint16_t, std::string> get_extra_proxy_port() { return PortSet::global().get_extra_proxy_port(); }
std::expected<std::uint16_t, std::string> get_extra_controller_port() {
  return PortSet::global().get_extra_controller_port();
}

}  // namespace app::enhance::port
