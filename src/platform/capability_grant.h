#pragma once
// Giving a program the network-administration capability, which a TUN device
// needs, through the desktop's authorisation prompt. The user answers the
// prompt, so the call may block for minutes: run it on the blocking pool.
#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace app::platform {

class CapabilityGrant {
 public:
  virtual ~CapabilityGrant() = default;
  // Success once the program file carries the capability, else why not.
  virtual std::expected<void, std::string> grant_network_admin(const std::filesystem::path& program) = 0;
};

// The capabilities a TUN device needs: creating the device and routes, and
// binding the DNS port below 1024.
inline constexpr std::string_view network_admin_capabilities = "cap_net_admin,cap_net_bind_service+ep";

// pkexec runs setcap as root after the polkit prompt; a client that already
// runs as root runs setcap itself, with no prompt (and no pkexec needed). Both
// programs are given by path: the adapter never looks them up on PATH.
class PkexecCapabilityGrant final : public CapabilityGrant {
 public:
  PkexecCapabilityGrant(std::filesystem::path pkexec, std::filesystem::path setcap, bool as_root = false,
                        std::chrono::milliseconds limit = std::chrono::minutes(5));
  std::expected<void, std::string> grant_network_admin(const std::filesystem::path& program) override;

 private:
  std::filesystem::path pkexec_;
  std::filesystem::path setcap_;
  bool as_root_;
  std::chrono::milliseconds limit_;
};

// The adapter over the system's pkexec and setcap.
std::shared_ptr<CapabilityGrant> make_capability_grant();

}  // namespace app::platform
