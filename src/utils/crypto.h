#pragma once
// Random numbers for ports, secrets and file names: a per-thread generator
// drawing from the operating system's secure source, and unbiased ranges.
#include <cstdint>
#include <functional>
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

}  // namespace app::utils::crypto
