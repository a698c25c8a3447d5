#pragma once
// Replacing a file whole: the new bytes go to a temporary file beside it,
// which is flushed to disk and renamed over the old one, so a crash leaves
// either the old file or the new one, never a torn one.
#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace app::platform::replace_file {

// mode, when given, is set on the new file (mkostemp creates it 0600).
// Fails with the system's text; the temporary file never stays behind.
std::expected<void, std::string> replace_file(const std::filesystem::path& file, std::string_view text,
                                              std::optional<mode_t> mode = std::nullopt);

}  // namespace app::platform::replace_file
