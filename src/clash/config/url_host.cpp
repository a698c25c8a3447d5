/*
 * Reads the host out of an absolute URL much as a browser does. host_of cleans the input, splits
 * off the scheme, cuts out the authority, drops user info and port where the scheme allows them,
 * and hands the remainder to special_host or opaque_host. special_host decodes the text, brings it
 * to ASCII and then decides between IPv4 and domain; both send bracketed text to the IPv6 reader.
 * A failure comes back as one of the fixed texts below, a missing host as an empty optional.
 * Nothing is kept between calls.
 */
#include "clash/config/url_host.h"

#include <idn2.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/ip_address.h"

namespace app::clash::config::url_host {
namespace {

constexpr std::string_view not_absolute = "relative URL without a base";
constexpr std::string_view empty_host = "empty host";
constexpr std::string_view bad_port = "invalid port number";
constexpr std::string_view bad_ipv4 = "invalid IPv4 address";
constexpr std::string_view bad_ipv6 = "invalid IPv6 address";
constexpr std::string_view bad_domain = "invalid domain character";
constexpr std::string_view bad_idna = "invalid international domain name";

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
// Meaningful only for characters is_hex accepts: 'F' becomes 'f' and gives 5 + 10 = 15.
int hex_value(char c) { return is_digit(c) ? c - '0' : lower(c) - 'a' + 10; }

// Leading and trailing controls and spaces go; tabs and line breaks anywhere go.
std::string clean(std::string_view input) {
  // The length 33 (32 controls and the space) is given explicitly because the literal begins with
  // a zero byte, where a plain C string would end.
  auto first = input.find_first_not_of(std::string_view("\0\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f"
                                                         "\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a\x1b\x1c\x1d\x1e\x1f ",
                                                         33));
  if (first == std::string_view::npos) return {};
  auto last = input.size();
  while (last > first && static_cast<unsigned char>(input[last - 1]) <= 0x20) --last;
  std::string out;
  for (char c : input.substr(first, last - first)) {
    if (c != '\t' && c != '\n' && c != '\r') out.push_back(c);
  }
  return out;
}

// These schemes take a backslash for a slash and get their host normalised. All but "file" must
// also have a host.
bool is_special(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "file";
}

// '%' is missing here on purpose of the opaque hosts, which may carry percent escapes;
// forbidden_domain_char adds it for domains.
bool forbidden_host_char(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u == 0 || c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '#' || c == '/' || c == ':' || c == '<' ||
         c == '>' || c == '?' || c == '@' || c == '[' || c == '\\' || c == ']' || c == '^' || c == '|';
}

bool forbidden_domain_char(char c) {
  const auto u = static_cast<unsigned char>(c);
  return forbidden_host_char(c) || u < 0x20 || c == '%' || u == 0x7f;
}

// Decodes in a single pass, so "%2541" gives "%41" and not "A". An incomplete or malformed escape
// such as "%4" or "%zz" is copied as it stands, and the domain check later refuses its '%'.
std::string percent_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && is_hex(text[i + 1]) && is_hex(text[i + 2])) {
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// There is at least one part even for empty text, so callers may use back() without a test. "1.2."
// gives "1", "2" and an empty part.
std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const auto dot = text.find('.', start);
    parts.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

bool ends_in_number(std::string_view host) {
  auto parts = split_dots(host);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const auto last = parts.back();
  if (!last.empty() && std::all_of(last.begin(), last.end(), is_digit)) return true;
  return last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X') &&
         std::all_of(last.begin() + 2, last.end(), is_hex);
}

// One part of an IPv4 host: decimal, 0x-hexadecimal or 0-octal.
std::optional<std::uint64_t> ipv4_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  // The prefix picks the radix: "0x10" is 16, "010" is 8 and "08" is refused. A lone "0" stays
  // decimal, and "0x" with nothing after it is left empty and yields 0.
  unsigned radix = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    radix = 16;
    part.remove_prefix(2);
  } else if (part.size() >= 2 && part[0] == '0') {
    radix = 8;
    part.remove_prefix(1);
  }
  std::uint64_t value = 0;
  for (char c : part) {
    const bool ok = radix == 16 ? is_hex(c) : (radix == 8 ? (c >= '0' && c <= '7') : is_digit(c));
    if (!ok) return std::nullopt;
    value = value * radix + static_cast<std::uint64_t>(hex_value(c));
    // The cap also keeps the next product within 64 bits however long the part is, while the
    // characters that follow are still checked.
    if (value > 0xffffffffULL) value = 0x100000000ULL;  // too large whatever follows
  }
  return value;
}

// Takes one to four numbers, with one trailing dot allowed, and writes them back as four decimal
// ones. The last number fills all the bytes the earlier ones leave.
std::expected<std::string, std::string> parse_ipv4(std::string_view host) {
  auto parts = split_dots(host);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::unexpected(std::string(bad_ipv4));
  std::vector<std::uint64_t> numbers;
  for (auto part : parts) {
    auto number = ipv4_number(part);
    if (!number) return std::unexpected(std::string(bad_ipv4));
    numbers.push_back(*number);
  }
  // Each number before the last stands for exactly one byte.
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::unexpected(std::string(bad_ipv4));
  }
  const auto spare = 5 - numbers.size();
  std::uint64_t limit = 1;
  for (std::size_t i = 0; i < spare; ++i) limit *= 256;
  if (numbers.back() >= limit) return std::unexpected(std::string(bad_ipv4));
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  return std::to_string((address >> 24) & 255) + "." + std::to_string((address >> 16) & 255) + "." +
         std::to_string((address >> 8) & 255) + "." + std::to_string(address & 255);
}

// The compressed form: the first longest run of two or more zero pieces becomes "::".
std::string serialise_ipv6(const std::array<std::uint8_t, 16>& bytes) {
  std::array<unsigned, 8> pieces{};
  for (std::size_t i = 0; i < 8; ++i) pieces[i] = (unsigned{bytes[2 * i]} << 8) | bytes[2 * i + 1];
  // Starting from length 1 with a strict comparison leaves a single zero piece uncompressed and
  // lets the first of two equal runs win. A start of 8 means no run, as the output loop never
  // reaches it.
  std::size_t best_start = 8, best_length = 1;
  for (std::size_t i = 0; i < 8;) {
    if (pieces[i] != 0) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < 8 && pieces[j] == 0) ++j;
    if (j - i > best_length) {
      best_start = i;
      best_length = j - i;
    }
    i = j;
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < 8; ++i) {
    if (i == best_start) {
      // The piece before the run has already written its colon, so one more completes the "::"; at
      // the very start both are needed. 2001, db8, five zeros and 1 come out as "2001:db8::1".
      out += i == 0 ? "::" : ":";
      i += best_length - 1;
      continue;
    }
    std::string piece;
    // The piece.empty() test makes a zero piece print as "0"; otherwise leading zeros vanish, so
    // 0x0db8 prints as "db8".
    for (unsigned value = pieces[i]; value != 0 || piece.empty(); value >>= 4) piece.insert(piece.begin(), digits[value & 15]);
    out += piece;
    if (i != 7) out += ':';
  }
  return out;
}

// The callers have already seen the opening bracket. Text after the closing one, as in "[::1]x",
// fails because the last character must be the bracket.
std::expected<Host, std::string> parse_bracketed(std::string_view host) {
  if (host.size() < 2 || host.back() != ']') return std::unexpected(std::string(bad_ipv6));
  const auto bytes = platform::parse_ipv6(host.substr(1, host.size() - 2));
  if (!bytes) return std::unexpected(std::string(bad_ipv6));
  return Host{HostKind::ipv6, serialise_ipv6(*bytes)};
}

std::expected<std::string, std::string> domain_to_ascii(const std::string& domain) {
  // Pure ASCII names skip the IDN library and are only lower-cased, so a label that already begins
  // with "xn--" is not examined.
  const bool ascii = std::all_of(domain.begin(), domain.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) {
    std::string out;
    out.reserve(domain.size());
    for (char c : domain) out.push_back(lower(c));
    return out;
  }
  char* converted = nullptr;
  if (idn2_to_ascii_8z(domain.c_str(), &converted, IDN2_NONTRANSITIONAL | IDN2_NFC_INPUT) != IDN2_OK) {
    return std::unexpected(std::string(bad_idna));
  }
  // The library allocated the string, so it must go back through idn2_free; the owner does that
  // even if the copy below throws.
  const std::unique_ptr<char, decltype(&idn2_free)> owned(converted, &idn2_free);
  std::string out(converted);
  for (char& c : out) c = lower(c);
  return out;
}

std::expected<std::optional<Host>, std::string> special_host(std::string_view text, bool file) {
  if (text.empty()) {
    if (file) return std::optional<Host>{};
    return std::unexpected(std::string(empty_host));
  }
  if (text.front() == '[') {
    auto host = parse_bracketed(text);
    if (!host) return std::unexpected(host.error());
    return std::optional<Host>(std::move(*host));
  }
  // Decoding comes first so that the checks below see the real characters: "%3127.1" becomes
  // "127.1" and is then read as an IPv4 address.
  auto ascii = domain_to_ascii(percent_decode(text));
  if (!ascii) return std::unexpected(ascii.error());
  if (ascii->empty()) return std::unexpected(std::string(empty_host));
  if (std::any_of(ascii->begin(), ascii->end(), forbidden_domain_char)) return std::unexpected(std::string(bad_domain));
  if (ends_in_number(*ascii)) {
    auto address = parse_ipv4(*ascii);
    if (!address) return std::unexpected(address.error());
    return std::optional<Host>(Host{HostKind::ipv4, std::move(*address)});
  }
  // For a file URL "localhost" means the same as no host. The name is already lower case here, so
  // "LOCALHOST" matches too.
  if (file && *ascii == "localhost") return std::optional<Host>{};
  return std::optional<Host>(Host{HostKind::domain, std::move(*ascii)});
}

// The host of a scheme that is not special is neither decoded nor lower-cased, and digits are not
// read as IPv4. Controls and bytes from 0x7f up are escaped, so the byte 0xE9 becomes "%E9"; an
// existing '%' is kept.
std::expected<std::optional<Host>, std::string> opaque_host(std::string_view text) {
  if (text.empty()) return std::optional<Host>{};
  if (text.front() == '[') {
    auto host = parse_bracketed(text);
    if (!host) return std::unexpected(host.error());
    return std::optional<Host>(std::move(*host));
  }
  if (std::any_of(text.begin(), text.end(), forbidden_host_char)) return std::unexpected(std::string(bad_domain));
  std::string out;
  static constexpr char digits[] = "0123456789ABCDEF";
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u >= 0x7f) {
      out += '%';
      out += digits[u >> 4];
      out += digits[u & 15];
    } else {
      out.push_back(c);
    }
  }
  return std::optional<Host>(Host{HostKind::opaque, std::move(out)});
}

}  // namespace

std::expected<std::optional<Host>, std::string> host_of(std::string_view raw) {
  // rest and authority below are views into this string, so it has to live until the host has been
  // copied out.
  const std::string input = clean(raw);
  if (input.empty() || !is_alpha(input[0])) return std::unexpected(std::string(not_absolute));
  // Whatever precedes the first colon is the scheme if its characters fit. "example.com" has no
  // colon and fails, whereas "localhost:9000" is a URL of scheme "localhost" that has no host.
  std::size_t colon = 1;
  while (colon < input.size() && (is_alpha(input[colon]) || is_digit(input[colon]) || input[colon] == '+' ||
                                  input[colon] == '-' || input[colon] == '.')) {
    ++colon;
  }
  if (colon >= input.size() || input[colon] != ':') return std::unexpected(std::string(not_absolute));
  std::string scheme;
  for (std::size_t i = 0; i < colon; ++i) scheme.push_back(lower(input[i]));
  std::string_view rest = std::string_view(input).substr(colon + 1);

  const bool special = is_special(scheme);
  const bool file = scheme == "file";
  const auto slash = [special](char c) { return c == '/' || (special && c == '\\'); };
  if (file || !special) {
    // Only "//" opens an authority here; anything else is a path without a host.
    if (rest.size() < 2 || !slash(rest[0]) || !slash(rest[1])) return std::optional<Host>{};
    rest.remove_prefix(2);
  } else {
    while (!rest.empty() && slash(rest.front())) rest.remove_prefix(1);
  }
  const auto end = std::find_if(rest.begin(), rest.end(), [&](char c) { return slash(c) || c == '?' || c == '#'; });
  std::string_view authority = rest.substr(0, static_cast<std::size_t>(end - rest.begin()));

  if (!file) {
    // The last '@' ends the user info, so "a@b@host" yields "host".
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
      authority.remove_prefix(at + 1);
      if (authority.empty()) return std::unexpected(std::string(empty_host));
    }
  }
  // The host ends at the first colon outside brackets; digits after it are the port.
  std::size_t host_end = authority.size();
  // The colons inside "[::1]:80" belong to the address; the one that ends the host is at index 5.
  bool in_brackets = false;
  for (std::size_t i = 0; i < authority.size(); ++i) {
    if (authority[i] == '[') in_brackets = true;
    if (authority[i] == ']') in_brackets = false;
    if (authority[i] == ':' && !in_brackets) {
      host_end = i;
      break;
    }
  }
  if (host_end < authority.size() && !file) {
    const auto port = authority.substr(host_end + 1);
    // The digit test has to come first, because strtoul would accept a sign or leading spaces. An
    // empty port, as in "host:", is allowed, and a number too long for strtoul comes back as its
    // maximum and is refused as well.
    if (!std::all_of(port.begin(), port.end(), is_digit)) return std::unexpected(std::string(bad_port));
    if (!port.empty() && std::strtoul(std::string(port).c_str(), nullptr, 10) > 65535) {
      return std::unexpected(std::string(bad_port));
    }
    if (special && host_end == 0) return std::unexpected(std::string(empty_host));
  }
  // A file URL has no port or user info, so its authority goes on whole, and a ':' or '@' outside
  // an IPv6 literal is refused there as a forbidden character.
  const auto host = file ? authority : authority.substr(0, host_end);
  return special ? special_host(host, file) : opaque_host(host);
}

// Uses the platform's strict reader and not parse_ipv4 above, which would also take "127.1" or
// "0x7f.1".
bool is_ipv4_literal(std::string_view text) { return platform::parse_ipv4(text).has_value(); }

bool is_ipv6_literal(std::string_view text) { return platform::parse_ipv6(text).has_value(); }

}  // namespace app::clash::config::url_host
