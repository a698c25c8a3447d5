/*
 * Feeds LineSplitter text cut at arbitrary places and compares the lines it hands to the sink. One
 * splitter must see the chunks in order, and finish comes last, because only then is a remainder
 * without a newline handed on.
 */
#include "platform/line_splitter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace app::platform {
namespace {

std::vector<std::string> split(const std::vector<std::string>& chunks, std::size_t limit = LineSplitter::max_line) {
  LineSplitter splitter(limit);
  std::vector<std::string> lines;
  const auto sink = [&](std::string line) { lines.push_back(std::move(line)); };
  for (const auto& chunk : chunks) splitter.feed(chunk, sink);
  splitter.finish(sink);
  return lines;
}

TEST(LineSplitter, CutsChunksIntoLines) {
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases{
      {"one chunk", {"a\nb\n"}, {"a", "b"}},
      {"line across chunks", {"ab", "c\nd", "e\n"}, {"abc", "de"}},
      {"carriage return stays", {"a\r\nb\r\n"}, {"a\r", "b\r"}},
      {"empty lines", {"\n\n"}, {"", ""}},
      {"unterminated last line", {"a\nrest"}, {"a", "rest"}},
      {"nothing", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(split(c.chunks), c.lines);
  }
}

// With a limit of 3, "abcd" gives "abc" and keeps "d"; "efg\nhi" fills that up to "def", the
// newline ends "g", and finish hands on "hi".
TEST(LineSplitter, HandsOnAnOverlongLineInPieces) {
  EXPECT_EQ(split({"abcd", "efg\nhi"}, 3), (std::vector<std::string>{"abc", "def", "g", "hi"}));
}

}  // namespace
}  // namespace app::platform
