#include "platform/capability_grant.h"

#include <unistd.h>

#include <initializer_list>
#include <system_error>
#include <vector>

#include "platform/process.h"

namespace app::platform {
namespace {

namespace fs = std::filesystem;

// pkexec's own exit codes: the prompt was dismissed, or the user may not run it.
constexpr int pkexec_dismissed = 126;
constexpr int pkexec_refused = 127;

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) {
    if (line.empty()) continue;
    if (!text.empty()) text += ' ';
    text += line;
  }
  return text;
}

fs::path first_existing(std::initializer_list<const char*> candidates) {
  for (const char* candidate : candidates) {
    std::error_code error;
    if (fs::exists(candidate, error)) return candidate;
  }
  return {};
}

}  // namespace

PkexecCapabilityGrant::PkexecCapabilityGrant(fs::path pkexec, fs::path setcap, bool as_root,
                                             std::chrono::milliseconds limit)
    : pkexec_(std::move(pkexec)), setcap_(std::move(setcap)), as_root_(as_root), limit_(limit) {}

std::expected<void, std::string> PkexecCapabilityGrant::grant_network_admin(const fs::path& program) {
  if (setcap_.empty())
    return std::unexpected(std::string("setcap is not installed (Debian package libcap2-bin): the TUN permission cannot be granted"));
  std::vector<std::string> setcap_args{std::string(network_admin_capabilities), program.string()};
  Command command{setcap_, setcap_args};
  if (!as_root_) {
    if (pkexec_.empty())
      return std::unexpected(std::string("pkexec is not installed (Debian package pkexec): the TUN permission cannot be granted"));
    setcap_args.insert(setcap_args.begin(), setcap_.string());
    command = {pkexec_, std::move(setcap_args)};
  }
  auto ran = run_and_collect(command, limit_);
  if (!ran) return std::unexpected(std::move(ran.error()));
  if (ran->status.success()) return {};
  const auto said = joined(ran->stderr_lines);
  if (!as_root_ && ran->status.code == pkexec_dismissed) return std::unexpected(std::string("the authorisation was dismissed"));
  if (!as_root_ && ran->status.code == pkexec_refused)
    return std::unexpected("the authorisation was refused" + (said.empty() ? std::string() : ": " + said));
  const auto how = ran->status.code ? "exit code " + std::to_string(*ran->status.code)
                                    : "signal " + std::to_string(ran->status.signal.value_or(0));
  return std::unexpected("setcap failed (" + how + ")" + (said.empty() ? std::string() : ": " + said));
}

std::shared_ptr<CapabilityGrant> make_capability_grant() {
  return std::make_shared<PkexecCapabilityGrant>(first_existing({"/usr/bin/pkexec", "/bin/pkexec"}),
                                                 first_existing({"/usr/sbin/setcap", "/sbin/setcap"}), ::geteuid() == 0);
}

}  // namespace app::platform
