/*
 * Grants the TUN capabilities by running setcap on the program file through run_as_admin, which
 * decides between pkexec and a direct run and words the failures.
 */
#include "platform/capability_grant.h"

#include <unistd.h>

#include <vector>

#include "platform/admin_command.h"

namespace app::platform {

namespace fs = std::filesystem;

PkexecCapabilityGrant::PkexecCapabilityGrant(fs::path pkexec, fs::path setcap, bool as_root,
                                             std::chrono::milliseconds limit)
    : pkexec_(std::move(pkexec)), setcap_(std::move(setcap)), as_root_(as_root), limit_(limit) {}

std::expected<void, std::string> PkexecCapabilityGrant::grant_network_admin(const fs::path& program) {
  constexpr std::string_view purpose = "the TUN permission cannot be granted";
  // Checked here because run_as_admin looks only for pkexec, not for the program it is to run.
  if (setcap_.empty())
    return std::unexpected("setcap is not installed (Debian package libcap2-bin): " + std::string(purpose));
  // The capability list is a single argument, followed by the file it applies to.
  const Command setcap{setcap_, {std::string(network_admin_capabilities), program.string()}};
  return run_as_admin({.pkexec = pkexec_, .as_root = as_root_, .limit = limit_}, "setcap", setcap, purpose);
}

// Both paths are looked up once, so a tool installed later is found only by a newly made adapter.
std::shared_ptr<CapabilityGrant> make_capability_grant() {
  return std::make_shared<PkexecCapabilityGrant>(first_existing({"/usr/bin/pkexec", "/bin/pkexec"}),
                                                 first_existing({"/usr/sbin/setcap", "/sbin/setcap"}), ::geteuid() == 0);
}

}  // namespace app::platform
