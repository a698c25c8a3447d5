#pragma once
// The host of an absolute URL as a browser reads it: the scheme decides how
// the authority is taken apart, special schemes get their host normalised
// (lower case, IPv4 numbers in dotted form, IPv6 compressed, international
// names in their ASCII form).
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace app::clash::config::url_host {

enum class HostKind { domain, ipv4, ipv6, opaque };

struct Host {
  HostKind kind;
  std::string text;  // serialised; an IPv6 host without its brackets
};

// The host of url; nothing when the URL has none (or an empty one). Fails with
// a short description when url is no absolute URL.
std::expected<std::optional<Host>, std::string> host_of(std::string_view url);

// Strict textual forms, as a configuration takes an address literal: four
// decimal numbers without leading zeros; IPv6 without brackets or zone.
bool is_ipv4_literal(std::string_view text);
bool is_ipv6_literal(std::string_view text);

}  // namespace app::clash::config::url_host
