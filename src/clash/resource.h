#pragma once
// The data files the core reads from its home folder (geographic databases and
// the dashboard folder) come with the installation and are copied into both
// cores' home folders at start-up wherever a copy is missing or older.
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace app::clash {

inline constexpr std::string_view main_core_resources[] = {"Country.mmdb", "geoip.dat", "geosite.dat", "ui"};
inline constexpr std::string_view extra_core_resources[] = {"Country.mmdb", "geoip.dat", "geosite.dat"};

// The installation's resource folder ("clash" in assets_dir) into the home
// folders of Path.
std::expected<void, std::string> init_resources();

// Copies the main core's items into clash_dir, then the extra core's into
// clash_extra_dir. Fails when the resource folder or one of its items is
// missing; a copy that fails is only logged.
std::expected<void, std::string> init_resources(const std::filesystem::path& resource_dir,
                                                const std::filesystem::path& clash_dir,
                                                const std::filesystem::path& clash_extra_dir);

std::expected<void, std::string> copy_resource_items(const std::filesystem::path& resource_dir,
                                                     std::span<const std::string_view> items,
                                                     const std::filesystem::path& destination_dir);

}  // namespace app::clash
