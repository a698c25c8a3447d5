/*
 * Pins how floating point numbers and strings are spelled, in written values and in failure
 * messages. Floats appear without an exponent, with the fewest digits that read back to the same
 * value, and whole values end in .0.
 */
#include "records/text.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace app::records::text {
namespace {

TEST(FloatText, PositionalShortestRoundTripDigitsWithPointZeroOnWholeValues) {
  struct Case {
    double value;
    std::string text;
  };
  // The largest double has 309 digits before the point: 17 significant ones and 292 zeros.
  // Likewise 2^64 is written as 18446744073709552 followed by three zeros, not with its exact
  // digits.
  const std::string max_digits = "17976931348623157" + std::string(292, '0') + ".0";
  const std::vector<Case> cases = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {5.0, "5.0"},
      {0.1, "0.1"},
      {0.30000000000000004, "0.30000000000000004"},
      {123.456, "123.456"},
      {100000.0, "100000.0"},
      {1e15, "1000000000000000.0"},
      {1e16, "10000000000000000.0"},
      {1e17, "100000000000000000.0"},
      {1e21, "1000000000000000000000.0"},
      {9007199254740992.0, "9007199254740992.0"},      // 2^53
      {18446744073709551616.0, "18446744073709552000.0"},  // 2^64
      {-9223372036854775808.0, "-9223372036854776000.0"},  // -2^63
      {1e-5, "0.00001"},
      {1e-7, "0.0000001"},
      {-2.5e-7, "-0.00000025"},
      {std::numeric_limits<double>::denorm_min(), "0." + std::string(323, '0') + "5"},
      {std::numeric_limits<double>::max(), max_digits},
      {std::numeric_limits<double>::infinity(), ".inf"},
      {-std::numeric_limits<double>::infinity(), "-.inf"},
      {std::numeric_limits<double>::quiet_NaN(), ".nan"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string written = format_float(c.value);
    EXPECT_EQ(written, c.text);
    // Infinities and NaN have YAML spellings that from_chars does not parse, and NaN would not
    // equal itself anyway.
    if (!std::isfinite(c.value)) continue;
    double read = 0;
    std::from_chars(written.data(), written.data() + written.size(), read);
    // 0.0 == -0.0 holds, so only the sign bit shows a lost minus.
    EXPECT_EQ(std::signbit(read), std::signbit(c.value));
    EXPECT_EQ(read, c.value) << "reads back to another value";
  }
}

TEST(FoundTexts, NameFloatsAndStringsAsTheWritersDo) {
  EXPECT_EQ(found_float(1e21), "floating point `1000000000000000000000.0`");
  EXPECT_EQ(found_string("a\xC2\x85" "b\x01"), R"(string "a\u{85}b\u{1}")");
}

}  // namespace
}  // namespace app::records::text
