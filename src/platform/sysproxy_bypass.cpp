/*
 * Turns a semicolon-separated bypass list into the host entries GNOME accepts and a list of those
 * it cannot express. Each entry is trimmed and first tried as an IPv4 wildcard, which becomes a
 * CIDR range. What is not such a pattern is then either dropped or kept as written, so the order
 * of the two tests matters: "10.*" would otherwise be dropped for its wildcard.
 */
#include <algorithm>
#include <charconv>
#include <optional>

#include "platform/sysproxy.h"

namespace app::platform {
namespace {

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

// "10.*", "192.168.*", "192.168.1.*" (also with every missing octet written as
// "*") as a CIDR range; nothing when the entry is not such an address pattern.
std::optional<std::string> ipv4_wildcard_range(std::string_view entry) {
  std::vector<std::string_view> octets;
  for (std::size_t start = 0;;) {
    const auto dot = entry.find('.', start);
    octets.push_back(entry.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  // A name such as "example.com" also gets this far; its first octet fails the number check below.
  if (octets.size() > 4) return std::nullopt;
  std::string network;
  std::size_t fixed = 0;
  bool in_wildcards = false;
  for (const auto octet : octets) {
    if (octet == "*") {
      in_wildcards = true;
      continue;
    }
    unsigned value = 0;
    const auto* end = octet.data() + octet.size();
    // An empty octet needs its own test, since from_chars would stop at its end at once and look
    // like a full parse. A number after a wildcard, as in "10.*.5", is no prefix and is refused.
    if (in_wildcards || octet.empty() || octet.size() > 3 || std::from_chars(octet.data(), end, value).ptr != end ||
        value > 255)
      return std::nullopt;
    network += (fixed == 0 ? "" : ".") + std::to_string(value);
    ++fixed;
  }
  // A full address without a wildcard is left to pass unchanged, and a lone "*" has no fixed octet
  // to build on.
  if (!in_wildcards || fixed == 0) return std::nullopt;
  for (std::size_t i = fixed; i < 4; ++i) network += ".0";
  return network + "/" + std::to_string(fixed * 8);
}

}  // namespace

IgnoreHosts gnome_ignore_hosts(std::string_view bypass) {
  IgnoreHosts result;
  const auto keep = [&](std::string host) {
    if (std::ranges::find(result.hosts, host) == result.hosts.end()) result.hosts.push_back(std::move(host));
  };
  for (std::size_t start = 0; start <= bypass.size();) {
    // Without a further semicolon, find gives npos and min turns it into the text's end; start
    // then moves past the size and ends the loop.
    const auto end = std::min(bypass.find(';', start), bypass.size());
    const auto entry = trim(bypass.substr(start, end - start));
    start = end + 1;
    if (entry.empty()) continue;
    if (auto range = ipv4_wildcard_range(entry)) {
      keep(std::move(*range));
      continue;
    }
    // GNOME has no "plain names without a dot" entry, and it reads a leading
    // "*." as "this domain and below"; any other wildcard it cannot match.
    const auto wildcard = entry.find('*');
    const bool leading_domain = entry.starts_with("*.") && entry.size() > 2 && entry.find('*', 1) == std::string_view::npos;
    if (equals_ignoring_case(entry, "<local>") || (wildcard != std::string_view::npos && !leading_domain)) {
      result.dropped.emplace_back(entry);
      continue;
    }
    keep(std::string(entry));
  }
  return result;
}

}  // namespace app::platform
