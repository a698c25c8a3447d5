#include "utils/zip/mask_secrets.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "records/yaml/document.h"
#include "text/utf8.h"

namespace app::utils::zip {
namespace {

using records::yaml::Document;
using records::yaml::Node;

// Keys whose values are credentials: the controller's secret, the proxies'
// passwords, ids and keys, and the request headers that carry a login.
constexpr std::array<std::string_view, 14> secret_keys = {
    "secret",        "password", "uuid",      "psk",          "protocol-param",      "private-key", "pre-shared-key",
    "auth-str",      "auth",     "token",     "obfs-password", "authorization", "proxy-authorization", "cookie",
};

bool same_ignoring_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

bool is_secret_key(const Node& key) {
  return key.kind == Node::Kind::scalar &&
         std::ranges::any_of(secret_keys, [&](std::string_view secret) { return same_ignoring_case(key.text, secret); });
}

// Every scalar that stands, at any depth, under a secret key: the value
// scalars of the credential, also where an alias reaches them. Keys are
// names and stay. Each node is visited at most once per role, so aliases
// cannot multiply the work. In text order.
std::vector<std::size_t> secret_scalars(const Document& doc) {
  struct Visit {
    std::size_t node;
    bool secret;
    bool key;
  };
  const auto role_bit = [](const Visit& visit) { return static_cast<std::uint8_t>(1U << (visit.secret * 2 + visit.key)); };
  std::vector<std::uint8_t> seen(doc.nodes.size(), 0);
  std::vector<std::size_t> found;
  std::vector<Visit> pending{{doc.root, false, false}};
  while (!pending.empty()) {
    const Visit visit = pending.back();
    pending.pop_back();
    if ((seen[visit.node] & role_bit(visit)) != 0) continue;
    seen[visit.node] |= role_bit(visit);
    const Node& node = doc.nodes[visit.node];
    switch (node.kind) {
      case Node::Kind::scalar:
        if (visit.secret && !visit.key && node.end > node.begin) found.push_back(visit.node);
        break;
      case Node::Kind::sequence:
        for (const auto item : node.children) pending.push_back({item, visit.secret, false});
        break;
      case Node::Kind::mapping:
        for (std::size_t i = 0; i + 1 < node.children.size(); i += 2) {
          const auto key = node.children[i];
          pending.push_back({key, visit.secret, true});
          pending.push_back({node.children[i + 1], visit.secret || is_secret_key(doc.nodes[key]), false});
        }
        break;
    }
  }
  std::ranges::sort(found, {}, [&](std::size_t index) { return doc.nodes[index].begin; });
  const auto [first, last] = std::ranges::unique(found);
  found.erase(first, last);
  return found;
}

// What stands in place of a masked scalar: its anchor (aliases elsewhere
// still name it), the mask, and the line break a block scalar ends with.
std::string replacement(std::string_view source) {
  std::string out;
  std::size_t at = 0;
  while (at < source.size() && (source[at] == '&' || source[at] == '!')) {
    const auto token_end = std::min(source.find_first_of(" \t\r\n", at), source.size());
    if (source[at] == '&') out.append(source.substr(at, token_end - at)).append(" ");
    at = source.find_first_not_of(" \t\r\n", token_end);
    if (at == std::string_view::npos) at = source.size();
  }
  out += masked_value;
  if (source.ends_with("\r\n"))
    out += "\r\n";
  else if (source.ends_with('\n'))
    out += '\n';
  return out;
}

std::string left_out(std::string_view why) { return "# left out of the archive: " + std::string(why) + "\n"; }

}  // namespace

std::string mask_secrets(std::string_view yaml) {
  if (!text::utf8::is_valid(yaml)) return left_out("the file is not UTF-8 text");
  const auto doc = records::yaml::parse(yaml);
  if (!doc) return left_out("the file is not readable YAML: " + doc.error());

  std::string out;
  out.reserve(yaml.size());
  std::size_t copied = 0;
  for (const auto index : secret_scalars(*doc)) {
    const Node& node = doc->nodes[index];
    out.append(yaml.substr(copied, node.begin - copied));
    out += replacement(yaml.substr(node.begin, node.end - node.begin));
    copied = node.end;
  }
  out.append(yaml.substr(copied));

  // The masked text is read once more: a credential must not survive in a
  // form this walk did not foresee.
  const auto check = records::yaml::parse(out);
  if (!check) return left_out("the masked file is not readable YAML: " + check.error());
  const auto masked_text = masked_value.substr(1, masked_value.size() - 2);
  for (const auto index : secret_scalars(*check)) {
    if (check->nodes[index].text != masked_text) return left_out("its credentials could not be masked");
  }
  return out;
}

}  // namespace app::utils::zip
