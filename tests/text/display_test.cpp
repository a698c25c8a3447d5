#include "text/display.h"

#include <gtest/gtest.h>

namespace app::text {
namespace {

TEST(DisplayText, ElidesByCodePointsAndNeverSplitsOne) {
  struct Case {
    const char* text;
    std::size_t max;
    const char* shown;
  };
  for (const auto& c : {
           Case{"Tokyo 01", 8, "Tokyo 01"},
           Case{"Tokyo 01", 7, "Tokyo …"},
           Case{"東京東京", 4, "東京東京"},
           Case{"東京東京東", 4, "東京東…"},
           Case{"a😀b", 2, "a…"},
           Case{"", 3, ""},
           Case{"abc", 0, ""},
           Case{"abc", 1, "…"},
           // An ill-formed byte counts as one code point and is kept as it is.
           Case{"a\xff" "bc", 3, "a\xff…"},
       }) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(elided(c.text, c.max), c.shown);
  }
}

TEST(DisplayText, IsolatesATextWithItsOwnIsolatesBalanced) {
  struct Case {
    const char* text;
    const char* shown;
  };
  for (const auto& c : {
           Case{"HK 01", "\u2068HK 01\u2069"},
           Case{"", "\u2068\u2069"},
           // An override inside stays inside: the isolate's end closes it.
           Case{"\u202eevil", "\u2068\u202eevil\u2069"},
           // A pop without its opener would end ours early: it goes.
           Case{"a\u2069\u202eb", "\u2068a\u202eb\u2069"},
           // Balanced isolates stay; an opener left open is closed before ours ends.
           Case{"\u2067x\u2069y", "\u2068\u2067x\u2069y\u2069"},
           Case{"\u2066x\u2067y", "\u2068\u2066x\u2067y\u2069\u2069\u2069"},
       }) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(isolated(c.text), c.shown);
  }
}

}  // namespace
}  // namespace app::text
