#include "utils/crypto.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "platform/secure_random.h"

namespace app::utils::crypto {
namespace {

// Words are taken from a block the kernel fills, so a draw rarely costs a system call.
class SecureBlock {
 public:
  std::uint64_t next() {
    if (used_ == words_.size()) refill();
    return words_[used_++];
  }

 private:
  void refill() {
    if (auto filled = platform::fill_secure_random(std::as_writable_bytes(std::span(words_))); !filled) {
      // Without the kernel's source nothing secret can be drawn at all.
      std::fprintf(stderr, "fatal: the system's random source failed: %s\n", filled.error().c_str());
      std::abort();
    }
    used_ = 0;
  }

  std::array<std::uint64_t, 32> words_{};
  std::size_t used_ = words_.size();
};

}  // namespace

RandomWords thread_rng() {
  return [] {
    thread_local SecureBlock block;
    return block.next();
  };
}

std::uint64_t uniform_below(const RandomWords& next, std::uint64_t bound) {
  // 2^64 mod bound words at the bottom would make the low results more likely.
  const std::uint64_t skipped = (0 - bound) % bound;
  for (;;) {
    const std::uint64_t word = next();
    if (word >= skipped) return word % bound;
  }
}

std::string random_string(std::size_t n, const RandomWords& next) {
  std::string text;
  text.reserve(n);
  for (std::size_t i = 0; i < n; ++i) text += random_alphabet[uniform_below(next, random_alphabet.size())];
  return text;
}

}  // namespace app::utils::crypto
