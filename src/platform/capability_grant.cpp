#include "platform/capability_grant.h"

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

PkexecCapabilityGrant::PkexecCapabilityGrant(fs::path pkexec, fs::path setcap, std::chrono::milliseconds limit)
    : pkexec_(std::move(pkexec)), setcap_(std::move(setcap)), limit_(limit) {}

std::expected<void, std::string> PkexecCapabilityGrant::grant_network_admin(const fs::path& program) {
  if (pkexec_.empty()) return std::unexpected(std::string("pkexec is not installed: the TUN permission cannot be granted"));
  if (setcap_.empty()) return std::unexpected(std::string("setcap is not installed: the TUN permission cannot be granted"));
  const Command command{pkexec_, {setcap_.string(), std::string(network_admin_capabilities), program.string()}};
  auto ran = run_and_collect(command, limit_);
  if (!ran) return std::unexpected(std::move(ran.error()));
  if (ran->status.success()) return {};
  const auto said = joined(ran->stderr_lines);
  if (ran->status.code == pkexec_dismissed) return std::unexpected(std::string("the authorisation was dismissed"));
  if (ran->status.code == pkexec_refused)
    return std::unexpected("the authorisation was refused" + (said.empty() ? std::string() : ": " + said));
  const auto how = ran->status.code ? "exit code " + std::to_string(*ran->status.code)
                                    : "signal " + std::to_string(ran->status.signal.value_or(0));
  return std::unexpected("setcap failed (" + how + ")" + (said.empty() ? std::string() : ": " + said));
}

std::shared_ptr<CapabilityGrant> make_capability_grant() {
  return std::make_shared<PkexecCapabilityGrant>(first_existing({"/usr/bin/pkexec", "/bin/pkexec"}),
                                                 first_existing({"/usr/sbin/setcap", "/sbin/setcap"}));
}

}  // namespace app::platform
