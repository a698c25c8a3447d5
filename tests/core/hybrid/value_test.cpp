/*
 * Pins the debug and JSON texts of bridge values, and checks that the text of a large whole number
 * parses back to the same double.
 */
#include "core/hybrid/value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace app::core::hybrid {
namespace {

TEST(HybridValue, DebugAndJsonTexts) {
  struct Case {
    NativeValue value;
    std::string debug;
    std::string json;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<Case> cases{
      {std::nullopt, "None", ""},
      {HybridValue::number(3), "Some(Number(3.0))", "3.0"},
      {HybridValue::number(-0.5), "Some(Number(-0.5))", "-0.5"},
      {HybridValue::number(0.1), "Some(Number(0.1))", "0.1"},
      {HybridValue::number(1500), "Some(Number(1500.0))", "1500.0"},
      {HybridValue::number(inf), "Some(Number(inf))", "null"},
      {HybridValue::number(std::nan("")), "Some(Number(NaN))", "null"},
      {HybridValue::boolean(true), "Some(Boolean(true))", "true"},
      {HybridValue::boolean(false), "Some(Boolean(false))", "false"},
      {HybridValue::string("5"), "Some(String(\"5\"))", "\"5\""},
      {HybridValue::string("a\"b\\c\nd\x01"), R"(Some(String("a\"b\\c\nd\u{1}")))", R"("a\"b\\c\nd\u0001")"},
      {HybridValue::string("héllo"), "Some(String(\"héllo\"))", "\"héllo\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.debug);
    EXPECT_EQ(debug_text(c.value), c.debug);
    // An empty value has no to_json to call, so its json column stays unchecked.
    if (c.value) {
      EXPECT_EQ(c.value->to_json(), c.json);
    }
  }
}

TEST(HybridValue, LargeWholeNumbersReadBackExactly) {
  // The first literal is 2^53 + 1, which a double cannot hold; it is already rounded to
  // 9007199254740992 here, so the check compares doubles, not digits.
  for (const double value : {9007199254740993.0, 1e20, 123456789.0}) {
    const auto text = number_text(value);
    SCOPED_TRACE(text);
    EXPECT_EQ(std::stod(text), value);
    // A dot or an exponent must remain, as in 3.0, to mark the text as a floating-point number.
    EXPECT_NE(text.find_first_of(".e"), std::string::npos);
  }
}

}  // namespace
}  // namespace app::core::hybrid
