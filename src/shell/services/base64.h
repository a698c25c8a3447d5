#pragma once
// Bytes cross the page API as standard Base64 text (with padding).
#include <expected>
#include <string>
#include <string_view>

namespace app::shell::services {

std::string base64_encode(std::string_view bytes);
// Refuses anything that is not whole padded Base64 ("invalid base64 text").
std::expected<std::string, std::string> base64_decode(std::string_view text);

}  // namespace app::shell::services
