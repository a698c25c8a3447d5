/*
 * Checks that quoting keeps printable text, escapes quotes, backslashes and control characters,
 * and shows ill-formed bytes one by one.
 */
#include "text/quoted.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace app::text {
namespace {

TEST(Quoted, EscapesQuotesControlCharactersAndBrokenBytes) {
  struct Case {
    std::string bytes;
    std::string shown;
  };
  // In the last case E2 82 begins a sequence that 41 cannot continue, so both bytes are escaped
  // singly and 41 stays a plain A.
  const std::vector<Case> cases = {
      {"", R"("")"},
      {"a \"b\" \\c", R"("a \"b\" \\c")"},
      {std::string("\n\r\t\0", 4), R"("\n\r\t\0")"},
      {"\x01\x1f\x7f", R"("\u{1}\u{1f}\u{7f}")"},
      // C1 control characters are control characters too; the letters beside them are not.
      {"\xC2\x80|\xC2\x85|\xC2\x9F|\xC2\xA0|\xC3\xA9", "\"\\u{80}|\\u{85}|\\u{9f}|\xC2\xA0|\xC3\xA9\""},
      {"\xE2\x80\xA8 \xF0\x9F\x98\x80", "\"\xE2\x80\xA8 \xF0\x9F\x98\x80\""},
      {"\xE2\x82\x41\xFF", R"("\xe2\x82A\xff")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(text::quoted(c.bytes), c.shown);
  }
}

}  // namespace
}  // namespace app::text
