/*
 * Pins down how values crossing between page and native code are written as text, and how an
 * answer is checked against the kind its caller expects. A NativeValue may be absent, and a
 * NativeOutcome is either such a value or an error text, so "answered with nothing" and "failed"
 * stay distinct cases. The debug texts matter beyond logging: the type errors tested further down
 * quote them without the surrounding Some(...).
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "core/hybrid/answer.h"
#include "core/hybrid/value.h"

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
    if (c.value) {
      EXPECT_EQ(c.value->to_json(), c.json);
    }
  }
}

TEST(HybridValue, LargeWholeNumbersReadBackExactly) {
  // The first literal is 2^53 + 1, which a double cannot hold, so it is already rounded to
  // 9007199254740992 and that is what must read back.
  for (const double value : {9007199254740993.0, 1e20, 123456789.0}) {
    const auto text = number_text(value);
    SCOPED_TRACE(text);
    EXPECT_EQ(std::stod(text), value);
    // A point or exponent must be present, so the text still reads as a floating-point number.
    EXPECT_NE(text.find_first_of(".e"), std::string::npos);
  }
}

TEST(AnswerKind, ChecksTheKindTheCallerExpects) {
  const std::string method = "app::clash::getEnableTun";
  const NativeOutcome none{std::nullopt};
  const NativeOutcome text{HybridValue::string("true")};
  const NativeOutcome flag{HybridValue::boolean(true)};
  const NativeOutcome number{HybridValue::number(12)};
  const NativeOutcome failed{std::unexpected(std::string("page went away"))};
  const std::string prefix = "Hybrid return type error. Method name: " + method + ", expect type: ";

  EXPECT_EQ(expect_boolean(method, "Boolean", flag), true);
  EXPECT_EQ(expect_boolean(method, "Boolean", none).error(), prefix + "Boolean, got: None");
  // The string "true" is not converted to a boolean, and the type name in the message is the
  // caller's own word, here "bool" instead of "Boolean".
  EXPECT_EQ(expect_boolean(method, "bool", text).error(), prefix + "bool, got: String(\"true\")");
  // A failed call hands on its error unchanged, without the type error prefix.
  EXPECT_EQ(expect_boolean(method, "bool", failed).error(), "page went away");

  EXPECT_EQ(expect_number(method, number), 12.0);
  EXPECT_EQ(expect_number(method, flag).error(), prefix + "Number, got: Boolean(true)");

  EXPECT_EQ(expect_string(method, text), "true");
  EXPECT_EQ(expect_string(method, number).error(), prefix + "String, got: Number(12.0)");
  EXPECT_EQ(expect_string(method, failed).error(), "page went away");
}

TEST(AnswerKind, RecordInsideAStringUsesTheReadersText) {
  const auto read = [](std::string_view text) -> std::expected<int, std::string> {
    if (text == "7") return 7;
    return std::unexpected("reader says no: " + std::string(text));
  };
  EXPECT_EQ(expect_record("app::x", NativeOutcome{HybridValue::string("7")}, read), 7);
  EXPECT_EQ(expect_record("app::x", NativeOutcome{HybridValue::string("8")}, read).error(), "reader says no: 8");
  // With no string to read, the kind check answers first and the reader's text does not appear.
  EXPECT_EQ(expect_record("app::x", NativeOutcome{std::nullopt}, read).error(),
            "Hybrid return type error. Method name: app::x, expect type: String, got: None");
}

}  // namespace
}  // namespace app::core::hybrid
