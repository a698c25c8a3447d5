/*
 * Computes SHA-256 digests with OpenSSL's EVP interface, for data fed in pieces or for a whole
 * file, and writes bytes as hex. The context is kept inside State, so users of the header need no
 * OpenSSL types.
 */
#include <openssl/evp.h>

#include <vector>

#include "platform/descriptor.h"
#include "utils/crypto.h"

namespace app::utils::crypto {

struct Sha256::State {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  ~State() { EVP_MD_CTX_free(context); }
  State() { reset(); }
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  void reset() { EVP_DigestInit_ex(context, EVP_sha256(), nullptr); }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {}
// Defined here because unique_ptr needs the complete State to delete it.
Sha256::~Sha256() = default;

void Sha256::update(std::string_view bytes) { EVP_DigestUpdate(state_->context, bytes.data(), bytes.size()); }

Sha256::Digest Sha256::finish() {
  Digest digest{};
  unsigned int length = 0;
  EVP_DigestFinal_ex(state_->context, digest.data(), &length);
  // A finalised context takes no more data until it is initialised again.
  state_->reset();
  return digest;
}

std::expected<Sha256::Digest, std::string> file_sha256(const std::filesystem::path& path) {
  auto file = platform::open_for_reading(path);
  if (!file) return std::unexpected(file.error());
  Sha256 hasher;
  std::vector<char> block(1024 * 1024);
  for (;;) {
    auto got = platform::read_some(*file, block);
    if (!got) return std::unexpected(got.error());
    // A read of zero bytes marks the end, so an empty file yields the digest of no data.
    if (*got == 0) return hasher.finish();
    hasher.update(std::string_view(block.data(), *got));
  }
}

std::string to_hex(std::span<const unsigned char> bytes) {
  constexpr std::string_view digits = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const unsigned char byte : bytes) {
    // The high half comes first, and small values keep their zero: 0x0A gives "0a".
    text += digits[byte >> 4];
    text += digits[byte & 0x0f];
  }
  return text;
}

}  // namespace app::utils::crypto
