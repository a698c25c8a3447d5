#pragma once
// Core configurations go into the diagnostics archive with their credentials
// masked: the controller secret, every proxy's password, uuid, key and the
// like, and the login headers of its transports.
#include <string>
#include <string_view>

namespace app::utils::zip {

inline constexpr std::string_view masked_value = "\"******\"";

// The YAML text as the core read it, except that every scalar under a key that
// names a credential (at any depth, whatever the YAML spelling, also where an
// alias repeats it) is replaced by masked_value. The document is parsed and
// walked; only the masked scalars' text changes. A text that cannot be read
// as one YAML document is left out: a one-line comment says why.
std::string mask_secrets(std::string_view yaml);

}  // namespace app::utils::zip
