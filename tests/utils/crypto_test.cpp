#include "utils/crypto.h"

#include <gtest/gtest.h>

#include <array>
#include <future>
#include <vector>

#include "support/scripted_words.h"

namespace app::utils::crypto {
namespace {

using support::scripted_words;

TEST(UniformBelow, WordsThatWouldFavourLowValuesAreDrawnAgain) {
  // 2^64 mod 62 = 16, 2^64 mod 10000 = 1616 and 2^64 mod (2^63 + 1) = 2^63 - 1:
  // words below those are refused.
  struct Case {
    std::uint64_t bound;
    std::vector<std::uint64_t> words;
    std::uint64_t result;
  };
  for (const auto& c : std::vector<Case>{
           {62, {15, 0, 16}, 16},
           {62, {17}, 17},
           {62, {UINT64_MAX}, UINT64_MAX % 62},
           {10000, {1615, 1616}, 1616},
           {10000, {1617 + 10000}, 1617},
           {1, {0}, 0},
           {(std::uint64_t{1} << 63) + 1, {5, (std::uint64_t{1} << 63) - 2, (std::uint64_t{1} << 63) + 7}, 6},
       }) {
    SCOPED_TRACE(c.bound);
    EXPECT_EQ(uniform_below(scripted_words(c.words), c.bound), c.result);
  }
}

TEST(RandomString, MapsDrawsOntoTheAlphabetInOrder) {
  // Word 62 * k + i (above the refused 16) picks the i-th character.
  const std::uint64_t base = 62 * 1000;
  EXPECT_EQ(random_string(6, scripted_words({base + 0, base + 25, base + 26, base + 51, base + 52, base + 61})),
            "AZaz09");
  EXPECT_EQ(random_string(2, scripted_words({base + 61, 5, 78})), "9Q") << "the word 5 is drawn again";
  EXPECT_EQ(random_string(0, scripted_words({})), "");
}

TEST(RandomString, SecureDrawsCoverTheAlphabetEvenly) {
  const auto rng = thread_rng();
  std::array<int, 62> counts{};
  constexpr int draws = 62 * 2000;
  const std::string text = random_string(draws, rng);
  for (char c : text) {
    const auto at = random_alphabet.find(c);
    ASSERT_NE(at, std::string_view::npos) << c;
    ++counts[at];
  }
  // Each count is binomial with mean 2000 and deviation about 44; a band of
  // 2000 +- 300 fails by chance far less than once in 10^9 runs.
  for (std::size_t i = 0; i < counts.size(); ++i) EXPECT_NEAR(counts[i], 2000, 300) << random_alphabet[i];
  // Threads draw independently.
  std::string other = std::async(std::launch::async, [] { return random_string(32, thread_rng()); }).get();
  EXPECT_NE(random_string(32, rng), other);
}

}  // namespace
}  // namespace app::utils::crypto
