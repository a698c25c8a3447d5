#include "utils/zip/mask_secrets.h"

#include <algorithm>
#include <array>
#include <optional>

namespace app::utils::zip {
namespace {

constexpr std::array<std::string_view, 9> secret_keys = {
    "secret", "password", "uuid", "psk", "protocol-param", "private-key", "pre-shared-key", "auth-str", "token",
};

bool is_secret_key(std::string_view key) { return std::ranges::find(secret_keys, key) != secret_keys.end(); }

std::size_t indent_of(std::string_view line) {
  const auto first = line.find_first_not_of(' ');
  return first == std::string_view::npos ? line.size() : first;
}

// Where a scalar starting at `at` ends: a quoted one after its closing quote,
// a plain one before a comment, or in flow style before "," "}" or "]".
std::size_t scalar_end(std::string_view line, std::size_t at, bool in_flow) {
  if (at < line.size() && line[at] == '"') {
    for (std::size_t i = at + 1; i < line.size(); ++i) {
      if (line[i] == '\\') {
        ++i;
      } else if (line[i] == '"') {
        return i + 1;
      }
    }
    return line.size();
  }
  if (at < line.size() && line[at] == '\'') {
    for (std::size_t i = at + 1; i < line.size(); ++i) {
      if (line[i] != '\'') continue;
      if (i + 1 < line.size() && line[i + 1] == '\'') {
        ++i;
      } else {
        return i + 1;
      }
    }
    return line.size();
  }
  std::size_t end = at;
  while (end < line.size()) {
    const char c = line[end];
    if (in_flow && (c == ',' || c == '}' || c == ']')) break;
    if (c == '#' && end > at && line[end - 1] == ' ') break;
    ++end;
  }
  while (end > at && line[end - 1] == ' ') --end;
  return end;
}

// Masks the secret values of one line. Answers the column of a key whose
// block scalar ("|" or ">") was masked: the more-indented lines that follow
// are that scalar's text.
std::optional<std::size_t> mask_line(std::string& line) {
  std::optional<std::size_t> block_key;
  int flow_depth = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '#' && (i == 0 || line[i - 1] == ' ')) break;
    if (c == '{' || c == '[') ++flow_depth;
    if ((c == '}' || c == ']') && flow_depth > 0) --flow_depth;
    // A key begins after the indentation, a "- ", a flow opener or a comma.
    const bool key_start = i == 0 || line[i - 1] == ' ' || line[i - 1] == '{' || line[i - 1] == ',';
    if (!key_start || c == ' ') continue;
    const bool quoted = c == '"' || c == '\'';
    const std::size_t colon = quoted ? scalar_end(line, i, true) : line.find_first_of(": ,{}[]", i);
    if (colon >= line.size() || line[colon] != ':') continue;
    if (colon + 1 < line.size() && line[colon + 1] != ' ') continue;
    const std::size_t key_begin = quoted ? i + 1 : i;
    const std::size_t key_end = quoted ? colon - 1 : colon;
    if (key_end <= key_begin || !is_secret_key(std::string_view(line).substr(key_begin, key_end - key_begin)))
      continue;
    std::size_t value = colon + 1;
    while (value < line.size() && line[value] == ' ') ++value;
    if (value >= line.size() || line[value] == '#') continue;  // a nested node or nothing: no scalar on this line
    const bool block = line[value] == '|' || line[value] == '>';
    if (block) block_key = i;
    const std::size_t end = scalar_end(line, value, !block && flow_depth > 0);
    line.replace(value, end - value, masked_value);
    i = value + masked_value.size() - 1;
  }
  return block_key;
}

}  // namespace

std::string mask_secrets(std::string_view yaml) {
  std::string out;
  out.reserve(yaml.size());
  std::size_t block_indent = std::string_view::npos;  // column of the key whose block scalar is being dropped
  for (std::size_t at = 0; at <= yaml.size();) {
    const auto newline = yaml.find('\n', at);
    const bool last = newline == std::string_view::npos;
    std::string line(yaml.substr(at, last ? std::string_view::npos : newline - at));
    at = last ? yaml.size() + 1 : newline + 1;
    if (block_indent != std::string_view::npos) {
      const bool blank = line.find_first_not_of(" \r") == std::string::npos;
      if (blank || indent_of(line) > block_indent) continue;  // still the masked block's text
      block_indent = std::string_view::npos;
    }
    if (const auto block_key = mask_line(line)) block_indent = *block_key;
    out += line;
    if (!last) out += '\n';
  }
  return out;
}

}  // namespace app::utils::zip
