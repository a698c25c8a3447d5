#pragma once
// A random source that draws the given words in order (then a fixed one), so
// that what is drawn from it can be told in advance.
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "utils/crypto.h"

namespace app::support {

inline utils::crypto::RandomWords scripted_words(std::vector<std::uint64_t> words) {
  auto queue = std::make_shared<std::deque<std::uint64_t>>(words.begin(), words.end());
  return [queue] {
    const auto word = queue->empty() ? std::uint64_t{0x1234567890} : queue->front();
    if (!queue->empty()) queue->pop_front();
    return word;
  };
}

}  // namespace app::support
