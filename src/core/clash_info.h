#pragma once
// How to reach each core's controller: its address, this run's secret and the
// core's mixed proxy port. Created on first use and then fixed for the run.
// The secret is a credential: it never goes to a log.
#include <cstdint>
#include <expected>
#include <string>

#include "enhance/port.h"
#include "utils/crypto.h"

namespace app::core {

struct ClashInfo {
  std::string server;  // "127.0.0.1:" + the controller port
  std::string secret;  // 32 characters, new for every run
  std::uint16_t port = 0;
};

enum class CoreKind { main, extra };

inline constexpr std::size_t secret_length = 32;

// Asks the set for the core's proxy port first, then its controller port, and
// draws the secret. Fails only when the port set's lock is busy.
std::expected<ClashInfo, std::string> make_clash_info(enhance::port::PortSet& ports, CoreKind core,
                                                      const utils::crypto::RandomWords& random);

// The same from the global port set and the calling thread's secure generator;
// they run on the first use of clash_info and clash_extra_info.
std::expected<ClashInfo, std::string> init_clash_info();
std::expected<ClashInfo, std::string> init_clash_extra_info();

// The main and the extra core's info, each created once from the global port
// set. Concurrent first users wait for the one creating it and see its value;
// a creation that failed is tried again by the next use.
std::expected<ClashInfo, std::string> clash_info();
std::expected<ClashInfo, std::string> clash_extra_info();

}  // namespace app::core
