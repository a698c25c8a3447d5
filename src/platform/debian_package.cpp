#include "platform/debian_package.h"

#include <array>
#include <fstream>
#include <string_view>
#include <system_error>

namespace app::platform {

namespace fs = std::filesystem;

std::optional<fs::path> package_command(const fs::path& program, const fs::path& bin_dir) {
  if (!program.has_filename()) return std::nullopt;
  auto command = bin_dir / program.filename();
  std::error_code error;
  if (!fs::equivalent(command, program, error) || error) return std::nullopt;
  return command;
}

bool is_debian_package(const fs::path& file) {
  // The archive's magic, then the first member's header, whose name field begins the header.
  constexpr std::string_view ar_magic = "!<arch>\n";
  constexpr std::string_view first_member = "debian-binary";
  std::array<char, ar_magic.size() + first_member.size()> head{};
  std::ifstream in(file, std::ios::binary);
  if (!in.read(head.data(), static_cast<std::streamsize>(head.size()))) return false;
  const std::string_view text(head.data(), head.size());
  return text.starts_with(ar_magic) && text.substr(ar_magic.size()) == first_member;
}

std::expected<void, std::string> AptPackageInstaller::install(const fs::path& package) {
  constexpr std::string_view purpose = "the package cannot be installed";
  if (apt_get_.empty()) return std::unexpected("apt-get is not installed: " + std::string(purpose));
  // An absolute path: apt-get takes it for a file, never for a package's name or an option.
  if (!package.is_absolute()) return std::unexpected("not an absolute path: " + package.string());
  const Command apt_get{apt_get_, {"install", "--yes", "--no-remove", package.string()}};
  return run_as_admin(runner_, "apt-get", apt_get, purpose);
}

std::shared_ptr<PackageInstaller> make_package_installer() {
  // Long enough to answer the prompt and for apt-get to fetch what the new package needs.
  return std::make_shared<AptPackageInstaller>(system_admin_runner(std::chrono::minutes(30)),
                                               first_existing({"/usr/bin/apt-get"}));
}

}  // namespace app::platform
