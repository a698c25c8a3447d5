#include "text/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace app::text::utf8 {
namespace {

const std::string fffd(replacement_character);

TEST(Utf8Repair, EachMaximalSubpartBecomesOneReplacementCharacter) {
  struct Case {
    std::string bytes;
    std::string repaired;
  };
  const std::vector<Case> cases = {
      {"plain ascii", "plain ascii"},
      {"\xE2\x82\xAC \xF0\x9D\x84\x9E \xC3\xA9", "\xE2\x82\xAC \xF0\x9D\x84\x9E \xC3\xA9"},
      // A lead byte with a continuation that could still complete it, then a stop.
      {"\xE2\x82\x41", fffd + "A"},
      {"\xF0\x9F\x98", fffd},
      {"\xF0\x9F\x41\x42", fffd + "AB"},
      // Bytes that can start nothing, and second bytes outside the narrowed ranges.
      {"\x80", fffd},
      {"\xC0\xAF", fffd + fffd},
      {"\xE0\x80\xAF", fffd + fffd + fffd},
      {"\xED\xA0\x80", fffd + fffd + fffd},
      {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
      {"\xFF\xFE", fffd + fffd},
      // The example of the Unicode standard's section on U+FFFD substitution.
      {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64", "a" + fffd + fffd + fffd + "b" + fffd + "c" + fffd + fffd + "d"},
      // Past the eight-byte ASCII stride.
      {"0123456789abcdef\xE2\x82", "0123456789abcdef" + fffd},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(repaired(c.bytes), c.repaired);
    EXPECT_EQ(is_valid(c.bytes), c.bytes == c.repaired);
  }
}

TEST(Utf8Repair, EncodingAndDecodingAgreeAtEveryLengthBoundary) {
  for (const char32_t code_point : {0x0U, 0x7FU, 0x80U, 0x7FFU, 0x800U, 0xD7FFU, 0xE000U, 0xFFFFU, 0x10000U, 0x10FFFFU}) {
    SCOPED_TRACE(static_cast<unsigned>(code_point));
    std::string encoded;
    append(encoded, code_point);
    const auto sequence = next(encoded, 0);
    ASSERT_TRUE(sequence.valid);
    EXPECT_EQ(sequence.length, encoded.size());
    EXPECT_EQ(code_point, utf8::code_point(encoded, 0, sequence.length));
  }
}

}  // namespace
}  // namespace app::text::utf8
