#pragma once
// The client as a Debian package: where the package puts its command, and
// installing a newer package over the running one with the system's apt-get.
#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/admin_command.h"

namespace app::platform {

// The command the package puts on the search path for this program:
// "<bin_dir>/<program's file name>" when that command is this very program
// (the package links it there). None when the program runs from anywhere
// else, such as a build folder or an unpacked copy.
std::optional<std::filesystem::path> package_command(const std::filesystem::path& program,
                                                     const std::filesystem::path& bin_dir = "/usr/bin");

// Whether the file is a Debian binary package: an ar archive whose first
// member is "debian-binary".
bool is_debian_package(const std::filesystem::path& file);

class PackageInstaller {
 public:
  virtual ~PackageInstaller() = default;
  // Installs the package file (upgrading the installed one); success once it is installed.
  virtual std::expected<void, std::string> install(const std::filesystem::path& package) = 0;
};

// "apt-get install" of the file, as root through the desktop's authorisation
// prompt, so the packages it needs come along. It removes nothing: a package
// that would make apt-get remove another one fails instead. The apt-get
// program is given by path, never looked up on PATH.
class AptPackageInstaller final : public PackageInstaller {
 public:
  AptPackageInstaller(AdminRunner runner, std::filesystem::path apt_get)
      : runner_(std::move(runner)), apt_get_(std::move(apt_get)) {}
  std::expected<void, std::string> install(const std::filesystem::path& package) override;

 private:
  AdminRunner runner_;
  std::filesystem::path apt_get_;
};

// The installer over the system's pkexec and apt-get.
std::shared_ptr<PackageInstaller> make_package_installer();

}  // namespace app::platform
