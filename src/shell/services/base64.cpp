/*
 * Converts between raw bytes and padded Base64 with OpenSSL's block functions, adding the input
 * checks and length arithmetic they leave to the caller.
 */
#include "shell/services/base64.h"

#include <openssl/evp.h>

#include <algorithm>

namespace app::shell::services {

std::string base64_encode(std::string_view bytes) {
  // A started group of three bytes takes four characters, so 4 bytes give 4 * (6 / 3) = 8. The NUL
  // that EVP_EncodeBlock adds lands on the string's own terminator.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                      reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(std::max(written, 0)));
  return out;
}

std::expected<std::string, std::string> base64_decode(std::string_view text) {
  const auto invalid = [] { return std::unexpected(std::string("invalid base64 text")); };
  if (text.size() % 4 != 0) return invalid();
  const auto is_alphabet = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
  };
  std::size_t padding = 0;
  // A non-empty text has at least four characters here, so the last but one exists.
  if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
  const auto body = text.substr(0, text.size() - padding);
  // EVP_DecodeBlock trims white space at the ends by itself, so strictness has to come from this
  // check; it also catches a '=' inside the body.
  if (!std::all_of(body.begin(), body.end(), is_alphabet)) return invalid();
  // The decoder writes whole groups of three bytes; the padding says how many of the last count.
  std::string out(3 * (text.size() / 4), '\0');
  const int written = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                      reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (written < 0) return invalid();
  // For "TQ==" the decoder reports 3 bytes, and a padding of 2 leaves the 1 that counts.
  out.resize(static_cast<std::size_t>(written) - padding);
  return out;
}

}  // namespace app::shell::services
