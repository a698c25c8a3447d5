/*
 * Checks the two steps that turn a raw line of core output into a log entry: cutting the prefix,
 * then reading the level from what is left. Both work on text alone, so tables of input and
 * expected result are enough. The level cases are written as already stripped lines, because the
 * level is looked for at the start of the text.
 */
#include "clash/core_log.h"

#include <gtest/gtest.h>

namespace app::clash {
namespace {

TEST(StripCoreLogPrefix, CutsTheCoresOwnPrefix) {
  const std::string stamp = "time=\"2026-12-16T12:00:00+08:00\" ";  // 33 bytes
  struct Case {
    std::string line;
    std::string stripped;
  };
  // Line feeds at the end go before the length is measured: "12345678\n" has 10 bytes but is left
  // with 8 and stays whole. After that, a line beginning "time=" with more than 33 bytes loses 33,
  // and any other line with more than 9 loses 9.
  const std::vector<Case> cases{
      {stamp + "x", "x"},                                     // 34 bytes beginning "time="
      {stamp, stamp.substr(9)},                               // 33 bytes: the short cut instead
      {"123456789x", "x"},                                    // 10 bytes
      {"123456789", "123456789"},                             // 9 bytes stay whole
      {"12345678\n", "12345678"},                             // ... apart from line feeds
      {"\n\n\n", ""},                                         // only line feeds
      {"123456789msg\r\n", "msg\r"},                          // the carriage return stays
      {stamp + "level=info msg=\"ok\"\n\n", "level=info msg=\"ok\""},
      {"12345678\xc3\xa9rest", "\xa9rest"},                   // a cut inside a character still gives a line
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(strip_core_log_prefix(c.line), c.stripped);
  }
}

TEST(CoreLineLevel, TakesTheLevelTheLineStates) {
  using enum spdlog::level::level_enum;
  struct Case {
    std::string_view stripped;
    spdlog::level::level_enum level;
  };
  // The fallback passed in is critical, which none of the stated levels here maps to, so that
  // result proves no level was recognised. A longer word such as "level=infos" or a bare "ERR"
  // with nothing after it does not count, and debug is reported as info.
  const std::vector<Case> cases{
      {"level=info msg=\"started\"", info},     {"level=debug msg=\"x\"", info},
      {"level=warning msg=\"port unused\"", warn}, {"level=error msg=\"cannot start\"", err},
      {"level=fatal msg=\"x\"", err},           {"INF [TCP] a --> b", info},
      {"WRN slow", warn},                         {"ERR dial failed", err},
      {"level=infos", critical},                  {"ERR", critical},
      {"a crash", critical},                      {"", critical},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stripped);
    EXPECT_EQ(core_line_level(c.stripped, critical), c.level);
  }
}

}  // namespace
}  // namespace app::clash
