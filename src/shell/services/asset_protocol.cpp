#include "shell/services/asset_protocol.h"

namespace app::shell::services {

FsScope asset_scope(const std::filesystem::path& app_data_base) { return FsScope({{app_data_base, false}}); }

std::expected<std::filesystem::path, std::string> asset_file(const FsScope& scope, std::string_view host,
                                                             std::string_view decoded_path) {
  if (host != asset_host) return std::unexpected("unknown asset host " + std::string(host));
  // The page encodes the whole path as one component, so the address path is "/" + the file's path.
  if (!decoded_path.starts_with('/')) return std::unexpected("the asset address has no path");
  decoded_path.remove_prefix(1);
  auto file = scope.resolve(decoded_path, Access::read);
  if (!file) return file;
  std::error_code error;
  if (!std::filesystem::is_regular_file(*file, error)) return std::unexpected("no such file: " + std::string(decoded_path));
  return file;
}

}  // namespace app::shell::services
