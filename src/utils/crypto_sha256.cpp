#include <openssl/evp.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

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
Sha256::~Sha256() = default;

void Sha256::update(std::string_view bytes) { EVP_DigestUpdate(state_->context, bytes.data(), bytes.size()); }

Sha256::Digest Sha256::finish() {
  Digest digest{};
  unsigned int length = 0;
  EVP_DigestFinal_ex(state_->context, digest.data(), &length);
  state_->reset();
  return digest;
}

std::expected<Sha256::Digest, std::string> file_sha256(const std::filesystem::path& path) {
  constexpr std::size_t block_bytes = 1024 * 1024;
  std::ifstream file;
  std::vector<char> read_buffer(8 * 1024);
  file.rdbuf()->pubsetbuf(read_buffer.data(), static_cast<std::streamsize>(read_buffer.size()));
  errno = 0;
  file.open(path, std::ios::binary);
  if (!file) return std::unexpected(std::string(std::strerror(errno != 0 ? errno : ENOENT)));
  Sha256 hasher;
  std::vector<char> block(block_bytes);
  while (file) {
    file.read(block.data(), static_cast<std::streamsize>(block.size()));
    const auto got = file.gcount();
    if (got > 0) hasher.update(std::string_view(block.data(), static_cast<std::size_t>(got)));
    if (file.bad()) return std::unexpected(std::string(std::strerror(errno != 0 ? errno : EIO)));
  }
  return hasher.finish();
}

std::string to_hex(std::span<const unsigned char> bytes) {
  constexpr std::string_view digits = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const unsigned char byte : bytes) {
    text += digits[byte >> 4];
    text += digits[byte & 0x0f];
  }
  return text;
}

}  // namespace app::utils::crypto
