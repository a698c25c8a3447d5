#pragma once
// Core configurations go into the diagnostics archive with their credentials
// masked: the controller secret and every proxy's password, uuid, key and the like.
#include <string>
#include <string_view>

namespace app::utils::zip {

inline constexpr std::string_view masked_value = "\"******\"";

// The YAML text as it stands, except that the value of every key that names a
// credential, in block or flow style, is replaced by masked_value.
std::string mask_secrets(std::string_view yaml);

}  // namespace app::utils::zip
