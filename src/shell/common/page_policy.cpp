/*
 * Builds a page's content-security policy from the page itself and inserts it as a meta element.
 * with_policy collects the inline script bodies, hashes each, joins the hashes into the policy and
 * then looks for the place to put it. The scan is a plain text search for tags, ignoring case, not
 * a full HTML parse.
 */
#include "shell/common/page_policy.h"

#include <algorithm>
#include <array>
#include <cctype>

#include <openssl/evp.h>
#include <openssl/sha.h>

namespace app::shell::policy {
namespace {

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Position of needle in text at or after from, ignoring ASCII case.
std::size_t find_nocase(std::string_view text, std::string_view needle, std::size_t from) {
  // An iterator past the end would be undefined; from equal to the size is allowed and simply
  // finds nothing.
  if (from > text.size()) return std::string_view::npos;
  auto it = std::search(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(), needle.begin(), needle.end(),
                        [](char a, char b) { return lower(a) == lower(b); });
  return it == text.end() ? std::string_view::npos : static_cast<std::size_t>(it - text.begin());
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Whether the attribute text of a start tag names a src attribute.
bool has_src_attribute(std::string_view attributes) {
  // A hit counts only as a whole name: "data-src" fails at its start and "srcset" at its end, and
  // the search then goes on one character later.
  for (std::size_t at = find_nocase(attributes, "src", 0); at != std::string_view::npos;
       at = find_nocase(attributes, "src", at + 1)) {
    const bool starts = at == 0 || is_space(attributes[at - 1]);
    const auto after = at + 3;
    const bool ends = after == attributes.size() || attributes[after] == '=' || is_space(attributes[after]) ||
                      attributes[after] == '/';
    if (starts && ends) return true;
  }
  return false;
}

}  // namespace

// The views point into html, which must outlive them.
std::vector<std::string_view> inline_scripts(std::string_view html) {
  std::vector<std::string_view> scripts;
  std::size_t at = 0;
  while ((at = find_nocase(html, "<script", at)) != std::string_view::npos) {
    const auto name_end = at + 7;
    // Passes over longer names such as "<scripts>".
    if (name_end < html.size() && !is_space(html[name_end]) && html[name_end] != '>') {
      at = name_end;
      continue;
    }
    const auto tag_end = html.find('>', name_end);
    if (tag_end == std::string_view::npos) break;
    const auto body_start = tag_end + 1;
    const auto close = find_nocase(html, "</script", body_start);
    // A script that is never closed runs to the end of the page.
    const auto body_end = close == std::string_view::npos ? html.size() : close;
    if (!has_src_attribute(html.substr(name_end, tag_end - name_end)))
      scripts.push_back(html.substr(body_start, body_end - body_start));
    // Resuming at the closing tag keeps a "<script" inside a script's own text from being taken
    // for a new element.
    at = body_end;
  }
  return scripts;
}

// The digest covers the exact bytes, so changing even a blank in the script afterwards makes the
// browser refuse it.
std::string script_hash(std::string_view script) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(script.data()), script.size(), digest.data());
  // Base64 turns each started group of three bytes into four characters: 32 bytes need 44, plus
  // one for the terminating zero, which the returned length leaves out.
  std::array<unsigned char, 4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1> encoded{};
  const int length = EVP_EncodeBlock(encoded.data(), digest.data(), static_cast<int>(digest.size()));
  return "'sha256-" + std::string(reinterpret_cast<const char*>(encoded.data()), static_cast<std::size_t>(length)) + "'";
}

std::string content_security_policy(const std::vector<std::string>& script_hashes) {
  std::string scripts = "script-src 'self'";
  for (const auto& hash : script_hashes) scripts += " " + hash;
  return "default-src 'self'; " + scripts +
         "; style-src 'self' 'unsafe-inline'; img-src * data: asset:; font-src 'self' data:; connect-src 'self' https:";
}

std::string with_policy(std::string_view html) {
  // Hashes are taken before the insertion, which adds no script and so leaves them valid.
  std::vector<std::string> hashes;
  for (auto script : inline_scripts(html)) hashes.push_back(script_hash(script));
  const auto meta = "<meta http-equiv=\"Content-Security-Policy\" content=\"" + content_security_policy(hashes) + "\">";

  std::size_t insert_at = 0;
  for (std::size_t at = find_nocase(html, "<head", 0); at != std::string_view::npos; at = find_nocase(html, "<head", at + 1)) {
    const auto after = at + 5;
    // The next character tells "<head>" from "<header>".
    if (after < html.size() && (html[after] == '>' || is_space(html[after]))) {
      const auto tag_end = html.find('>', after);
      if (tag_end != std::string_view::npos) insert_at = tag_end + 1;
      break;
    }
  }
  // Zero means no head was found. "<!doctype html><p>" then gets the element at position 15, and a
  // page without a doctype at 0.
  if (insert_at == 0 && find_nocase(html, "<!doctype", 0) == 0) {
    // Before the doctype the page would fall into quirks mode.
    const auto doctype_end = html.find('>');
    if (doctype_end != std::string_view::npos) insert_at = doctype_end + 1;
  }
  std::string out;
  out.reserve(html.size() + meta.size());
  out.append(html.substr(0, insert_at)).append(meta).append(html.substr(insert_at));
  return out;
}

}  // namespace app::shell::policy
