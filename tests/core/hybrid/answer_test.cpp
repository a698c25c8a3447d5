/*
 * Checks how the outcome of a call is turned into the boolean, number, string or record its caller
 * asked for. A matching kind yields the value; another kind, or no value, yields an error that
 * names the method, the expected type and what came instead. An outcome that had already failed
 * keeps its own text.
 */
#include "core/hybrid/answer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace app::core::hybrid {
namespace {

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
  // The text "true" is not converted to a boolean. The type name in the error is the one the
  // caller passed, hence "Boolean" above and "bool" here.
  EXPECT_EQ(expect_boolean(method, "bool", text).error(), prefix + "bool, got: String(\"true\")");
  EXPECT_EQ(expect_boolean(method, "bool", failed).error(), "page went away");

  EXPECT_EQ(expect_number(method, number), 12.0);
  EXPECT_EQ(expect_number(method, flag).error(), prefix + "Number, got: Boolean(true)");

  EXPECT_EQ(expect_string(method, text), "true");
  // Numbers are doubles, so 12 appears as 12.0 in the text.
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
  // With no value the kind check fails before the reader runs, so its "reader says no" text does
  // not appear.
  EXPECT_EQ(expect_record("app::x", NativeOutcome{std::nullopt}, read).error(),
            "Hybrid return type error. Method name: app::x, expect type: String, got: None");
}

}  // namespace
}  // namespace app::core::hybrid
