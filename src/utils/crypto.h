#pragma once
// Random numbers for ports, secrets and file names (a per-thread generator
// drawing from the operating system's secure source, unbiased ranges) and the
// SHA-256 digests downloads are checked against.
#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace app::utils::crypto {

// A source of uniformly random 64-bit words. Tests pass scripted ones.
using RandomWords = std::function<std::uint64_t()>;

// The calling thread's secure generator (the kernel's random source, read in blocks).
RandomWords thread_rng();

// A number uniform in [0, bound), bound > 0. Words that would favour the low
// values are drawn again, never reduced with a plain remainder.
std::uint64_t uniform_below(const RandomWords& next, std::uint64_t bound);

inline constexpr std::string_view random_alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// n characters, each drawn independently and evenly from random_alphabet.
std::string random_string(std::size_t n, const RandomWords& next);

// SHA-256 fed piece by piece, for data that streams past once.
class Sha256 {
 public:
  using Digest = std::array<unsigned char, 32>;
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void update(std::string_view bytes);
  // The digest of everything fed so far; the hasher starts over afterwards.
  Digest finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The SHA-256 digest of a file's content, read in 1 MiB blocks; fails with the
// file system's error text.
std::expected<Sha256::Digest, std::string> file_sha256(const std::filesystem::path& path);

// Lower-case hexadecimal digits of the bytes.
std::string to_hex(std::span<const unsigned char> bytes);

}  // namespace app::utils::crypto
