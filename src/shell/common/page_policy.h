#pragma once
// The content-security policy of our pages. The web view cannot add response
// headers to pages of our own scheme, so the packer writes the policy into
// every HTML page as a meta element, with the hashes of that page's inline
// scripts (the only inline code allowed to run).
#include <string>
#include <string_view>
#include <vector>

namespace app::shell::policy {

// The bodies of the inline scripts (script elements without a src attribute), in document order.
std::vector<std::string_view> inline_scripts(std::string_view html);

// "'sha256-" + Base64 of the SHA-256 digest of script + "'".
std::string script_hash(std::string_view script);

// The policy for a page whose inline scripts have the given hashes.
std::string content_security_policy(const std::vector<std::string>& script_hashes);

// The page with its policy as the first element of its head (before any
// script can run); a page without a head gets the element at its start.
std::string with_policy(std::string_view html);

}  // namespace app::shell::policy
