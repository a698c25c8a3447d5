#include "utils/crypto.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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
    auto* bytes = reinterpret_cast<unsigned char*>(words_.data());
    std::size_t filled = 0;
    const std::size_t wanted = sizeof words_;
    while (filled < wanted) {
      const ssize_t got = ::getrandom(bytes + filled, wanted - filled, 0);
      if (got > 0) {
        filled += static_cast<std::size_t>(got);
      } else if (errno != EINTR) {
        // Without the kernel's source nothing secret can be drawn at all.
        std::fprintf(stderr, "fatal: the system's random source failed: %s\n", std::strerror(errno));
        std::abort();
      }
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
