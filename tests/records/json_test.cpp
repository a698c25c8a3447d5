/*
 * Pins down the JSON reader and writer by exact output. Most tests pass a text through outcome<T>,
 * which gives the value written again as JSON or the error with its line and column, so one table
 * can mix successes and failures. The syntax tests read into JsonValue, the number tests into
 * single C++ types, and the record tests into small structs whose describe functions list their
 * fields. The last tests call the writer directly, for values a JSON text cannot hold and for key
 * order.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "records/outcome.h"
#include "records/json.h"

namespace app::records {
namespace {

// Nested in Sample to show that errors inside an inner record name that record and its own fields.
struct Inner {
  std::string mode;
  std::optional<std::string> host;
};
// The pointer is unnamed and never read; its type alone selects the overload. The order of the
// fields is both the writing order and the order of values in the array form.
constexpr auto describe(const Inner*) {
  return record("Inner", Absent::skip, field("mode", &Inner::mode), field("host", &Inner::host));
}

// Name and port are required; the three optionals may be missing or null. All five still count in
// the array form, which is why its errors speak of 5 elements.
struct Sample {
  std::string name;
  std::uint16_t port = 0;
  std::optional<bool> udp{};
  std::optional<Inner> inner{};
  std::optional<std::vector<std::int64_t>> list{};
};
constexpr auto describe(const Sample*) {
  return record("Sample", Absent::skip, field("name", &Sample::name), field("port", &Sample::port),
                field("udp", &Sample::udp), field("inner", &Sample::inner), field("list", &Sample::list));
}

using fixture::Case;
using fixture::outcome;

TEST(JsonSyntax, EveryFailureTextWithItsPosition) {
  const std::vector<Case> cases{
      {"", "EOF while parsing a value at line 1 column 0"},
      {"  \n ", "EOF while parsing a value at line 2 column 1"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
      {"[1\n", "EOF while parsing a list at line 2 column 0"},
      {R"({"a":1)", "EOF while parsing an object at line 1 column 6"},
      {R"("abc)", "EOF while parsing a string at line 1 column 4"},
      {R"({"a" 1})", "expected `:` at line 1 column 6"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {R"({"a":1 "b":2})", "expected `,` or `}` at line 1 column 8"},
      {"nux", "expected ident at line 1 column 3"},
      {"[tru]", "expected ident at line 1 column 5"},
      {"x", "expected value at line 1 column 1"},
      {"[,1]", "expected value at line 1 column 2"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {R"("\x")", "invalid escape at line 1 column 3"},
      {R"("\u12G4")", "invalid escape at line 1 column 7"},
      {R"("\uDC00")", "invalid unicode code point at line 1 column 7"},
      {"\"\xff\"", "invalid unicode code point at line 1 column 3"},
      {R"("\uD800\u0041")", "lone leading surrogate in hex escape at line 1 column 13"},
      {R"("\uD800x")", "unexpected end of hex escape at line 1 column 8"},
      {"01", "invalid number at line 1 column 2"},
      {"-a", "invalid number at line 1 column 2"},
      {"1.x", "invalid number at line 1 column 3"},
      {"1e400", "number out of range at line 1 column 5"},
      {"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\n\"a\":1,\n}", "trailing comma at line 3 column 1"},
      {"1 2", "trailing characters at line 1 column 3"},
      {"{} x", "trailing characters at line 1 column 4"},
      {std::string(128, '[') + std::string(128, ']'), "recursion limit exceeded at line 1 column 128"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(outcome<JsonValue>(c.text), c.expected);
  }
}

TEST(JsonSyntax, DepthLimitCountsFromTheOutermostValueAndSkipsUnknownValues) {
  // 127 nested lists are the deepest accepted; the table above shows 128 failing at the 128th
  // bracket.
  EXPECT_EQ(outcome<JsonValue>(std::string(127, '[') + std::string(127, ']')),
            std::string(127, '[') + std::string(127, ']'));
  // A record and its list count as levels too.
  const std::string list_at_127 = "{\"name\":\"a\",\"port\":1,\"list\":" + std::string(1, '[') + "]}";
  EXPECT_EQ(outcome<Sample>(list_at_127), R"({"name":"a","port":1,"list":[]})");

  // Nothing under an unknown key counts, at any depth.
  const std::size_t depth = 1'000'000;
  // A million levels would exhaust an ordinary call stack if skipping used one call per level.
  // Both keys after the skipped value must still be read.
  std::string deep = R"({"skipped":)" + std::string(depth, '[') + std::string(depth, ']') + R"(,"name":"a","port":1})";
  EXPECT_EQ(outcome<Sample>(deep), R"({"name":"a","port":1})");
  // The same depth with objects, since each level then also has a key and a colon to pass over.
  std::string objects = R"({"skipped":)";
  for (std::size_t i = 0; i < depth; ++i) objects += R"({"k":)";
  objects += "null" + std::string(depth, '}') + R"(,"name":"a","port":1})";
  EXPECT_EQ(outcome<Sample>(objects), R"({"name":"a","port":1})");
  // A broken skipped value still fails, with its position.
  EXPECT_EQ(outcome<Sample>(R"({"skipped":[{"k":1,}],"name":"a","port":1})"), "trailing comma at line 1 column 20");
}

// Wraps a value in a record with the one field v, to test how a type behaves as a field and not as
// the whole text.
template <class T>
struct Box {
  T v;
};
// A template, so that any Box<T> is described without an overload of its own. Absent::skip matters
// only when T is an optional.
template <class T>
constexpr auto describe(const Box<T>*) {
  return record("Box", Absent::skip, field("v", &Box<T>::v));
}

TEST(JsonNumbers, OneBoundaryRowPerKind) {
  // The reader is a std::function because each row may read into a different type, which the
  // shared Case cannot express.
  struct Row {
    std::function<std::string(std::string_view)> read;
    std::string text;
    std::string expected;
  };
  // An integer outside the target's range is an invalid value, while a number with a fraction or
  // an exponent is an invalid type, even when it is whole: 5.0 and 1e3 are both refused for
  // integers.
  const auto u8 = outcome<std::uint8_t>;
  const auto u16 = outcome<std::uint16_t>;
  const auto i32 = outcome<std::int32_t>;
  // One above the largest 64-bit value no longer fits an integer and becomes a double. That is why
  // 18446744073709551616 is reported as a floating point, with rounded digits, and not as an
  // integer out of range.
  const auto u64 = outcome<std::uint64_t>;
  // The two ends differ: 9223372036854775808 still fits an unsigned 64-bit integer and is reported
  // as one, while -9223372036854775809 fits neither kind and is reported as a floating point.
  const auto i64 = outcome<std::int64_t>;
  // A double accepts integer texts and writes them with .0. Values are written without an
  // exponent, so the largest double comes out as 17 digits and 292 zeros. Too large is an error,
  // but too small, as in 1e-400, quietly becomes 0.0.
  const auto f64 = outcome<double>;
  const std::vector<Row> rows{
      {u8, "0", "0"},
      {u8, "255", "255"},
      {u8, "256", "invalid value: integer `256`, expected u8 at line 1 column 3"},
      {u8, "-1", "invalid value: integer `-1`, expected u8 at line 1 column 2"},
      {u8, "5.0", "invalid type: floating point `5.0`, expected u8 at line 1 column 3"},
      {u8, "1e3", "invalid type: floating point `1000.0`, expected u8 at line 1 column 3"},
      {u8, R"("5")", R"(invalid type: string "5", expected u8 at line 1 column 3)"},
      {u16, "0", "0"},
      {u16, "65535", "65535"},
      {u16, "65536", "invalid value: integer `65536`, expected u16 at line 1 column 5"},
      {u16, "-1", "invalid value: integer `-1`, expected u16 at line 1 column 2"},
      {u16, "443.0", "invalid type: floating point `443.0`, expected u16 at line 1 column 5"},
      {u16, "1e3", "invalid type: floating point `1000.0`, expected u16 at line 1 column 3"},
      {u16, R"("443")", R"(invalid type: string "443", expected u16 at line 1 column 5)"},
      {i32, "0", "0"},
      {i32, "2147483647", "2147483647"},
      {i32, "2147483648", "invalid value: integer `2147483648`, expected i32 at line 1 column 10"},
      {i32, "-2147483648", "-2147483648"},
      {i32, "-2147483649", "invalid value: integer `-2147483649`, expected i32 at line 1 column 11"},
      {i32, "-1", "-1"},
      {i32, "1.0", "invalid type: floating point `1.0`, expected i32 at line 1 column 3"},
      {i32, "1e3", "invalid type: floating point `1000.0`, expected i32 at line 1 column 3"},
      {i32, R"("1")", R"(invalid type: string "1", expected i32 at line 1 column 3)"},
      {u64, "0", "0"},
      {u64, "18446744073709551615", "18446744073709551615"},
      {u64, "18446744073709551616",
       "invalid type: floating point `18446744073709552000.0`, expected u64 at line 1 column 20"},
      {u64, "-1", "invalid value: integer `-1`, expected u64 at line 1 column 2"},
      {u64, "5000.5", "invalid type: floating point `5000.5`, expected u64 at line 1 column 6"},
      {u64, "1e3", "invalid type: floating point `1000.0`, expected u64 at line 1 column 3"},
      {u64, "true", "invalid type: boolean `true`, expected u64 at line 1 column 4"},
      {i64, "0", "0"},
      {i64, "9223372036854775807", "9223372036854775807"},
      {i64, "9223372036854775808", "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 19"},
      {i64, "-9223372036854775808", "-9223372036854775808"},
      {i64, "-9223372036854775809",
       "invalid type: floating point `-9223372036854776000.0`, expected i64 at line 1 column 20"},
      {i64, "1.5", "invalid type: floating point `1.5`, expected i64 at line 1 column 3"},
      {i64, "1e3", "invalid type: floating point `1000.0`, expected i64 at line 1 column 3"},
      {i64, R"("12")", R"(invalid type: string "12", expected i64 at line 1 column 4)"},
      {f64, "0", "0.0"},
      {f64, "1.7976931348623157e308", "17976931348623157" + std::string(292, '0') + ".0"},
      {f64, "1e-7", "0.0000001"},
      {f64, "1.8e308", "number out of range at line 1 column 7"},
      {f64, "-1", "-1.0"},
      {f64, "5.0", "5.0"},
      {f64, "1e3", "1000.0"},
      {f64, "1e-400", "0.0"},
      {f64, R"("5")", R"(invalid type: string "5", expected f64 at line 1 column 3)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(row.read(row.text), row.expected);
  }
}

// Points where the reading rules leave the choice to us, settled once here.
TEST(JsonNumbers, SettledChoices) {
  // The last row is a valid pair: 0xD83D gives 0x3D as its upper ten bits and 0xDE00 gives 0x200
  // as its lower ten, so 0x10000 + 0xF400 + 0x200 is U+1F600, written as four UTF-8 bytes.
  const std::vector<Case> cases{
      // A text ending inside a number ends where a value is still expected.
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1e", "EOF while parsing a value at line 1 column 2"},
      {"1e+", "EOF while parsing a value at line 1 column 3"},
      {"[1.", "EOF while parsing a value at line 1 column 3"},
      // Minus zero is the integer zero.
      {"-0", "0"},
      {"-0.0", "-0.0"},
      // Surrogates: a trailing half alone is no code point, a leading half
      // must be followed by an escape, and that escape must be a trailing half.
      {R"("\uDFFF")", "invalid unicode code point at line 1 column 7"},
      {R"("\uDBFF")", "unexpected end of hex escape at line 1 column 8"},
      {R"("\uD800\n")", "unexpected end of hex escape at line 1 column 9"},
      {R"("\uD800\uD800")", "lone leading surrogate in hex escape at line 1 column 13"},
      {R"("\uD83D\uDE00")", "\"\xF0\x9F\x98\x80\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(outcome<JsonValue>(c.text), c.expected);
  }
  // The same end inside a skipped number.
  EXPECT_EQ(outcome<Sample>(R"({"x":1.)"), "EOF while parsing a value at line 1 column 7");
  // Since minus zero is the integer zero, even an unsigned field accepts it, although -1 is
  // refused.
  EXPECT_EQ(outcome<Box<std::uint8_t>>(R"({"v":-0})"), R"({"v":0})");
}

TEST(JsonRecord, ObjectFormRules) {
  // A missing field is reported at the closing brace of its own object, so the empty inner record
  // fails at column 31 and not at the end of the text. A null still counts as a use of the key,
  // which makes a second udp a duplicate, while unknown keys may repeat. Names are case-sensitive,
  // so Name is just an unknown key. A list or object of the wrong kind is reported before its
  // opening character: column 28 for the brace at 29.
  const std::vector<Case> cases{
      {"{}", "missing field `name` at line 1 column 2"},
      {R"({"port":1})", "missing field `name` at line 1 column 10"},
      {R"({"name":"a","port":1})", R"({"name":"a","port":1})"},
      {R"({"port":2,"name":"b","udp":false})", R"({"name":"b","port":2,"udp":false})"},
      {R"({"name":"a","port":1,"udp":null})", R"({"name":"a","port":1})"},
      {R"({"name":"a","deep":{"x":[1,{"y":[]}],"z":"s"},"port":1,"deep":0})", R"({"name":"a","port":1})"},
      {R"({"name":"a","name":"b","port":1})", "duplicate field `name` at line 1 column 18"},
      {R"({"name":"a","udp":null,"udp" :true,"port":1})", "duplicate field `udp` at line 1 column 29"},
      {R"({"Name":"a","port":1})", "missing field `name` at line 1 column 21"},
      {R"({"name":null,"port":1})", "invalid type: null, expected a string at line 1 column 12"},
      {R"({"name":"a","port":1,"udp":"true"})", R"(invalid type: string "true", expected a boolean at line 1 column 33)"},
      {R"({"name":"a","port":1,"inner":{}})", "missing field `mode` at line 1 column 31"},
      {R"({"name":"a","port":1,"inner":5})", "invalid type: integer `5`, expected struct Inner at line 1 column 30"},
      {R"({"name":"a","port":1,"list":{}})", "invalid type: map, expected a sequence at line 1 column 28"},
      {R"({"name":"a","port":1,"list":[1,"x"]})", R"(invalid type: string "x", expected i64 at line 1 column 34)"},
      {R"("x")", R"(invalid type: string "x", expected struct Sample at line 1 column 3)"},
      {"  {\"name\":\"a\",\"port\":1}  ", R"({"name":"a","port":1})"},
      {R"({"name":"a","port":1}{})", "trailing characters at line 1 column 22"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(outcome<Sample>(c.text), c.expected);
  }
}

TEST(JsonRecord, ArrayFormRules) {
  // Each position must be filled, with null standing for an absent optional. Too few values are
  // reported at the closing bracket, column 17 for four values, and too many at the first
  // character of the extra one, column 23. A nested record may use the array form as well.
  const std::vector<Case> cases{
      {"[]", "invalid length 0, expected struct Sample with 5 elements at line 1 column 2"},
      {R"(["a",1,null,null,null])", R"({"name":"a","port":1})"},
      {R"(["a",1,true,["m","h"],[-1]])", R"({"name":"a","port":1,"udp":true,"inner":{"mode":"m","host":"h"},"list":[-1]})"},
      {R"(["a",1,null,null])", "invalid length 4, expected struct Sample with 5 elements at line 1 column 17"},
      {R"(["a",1,null,null,null,null])", "trailing characters at line 1 column 23"},
      {R"(["a",1,null,null,null,])", "trailing comma at line 1 column 23"},
      {R"(["a",1,null,null,null)", "EOF while parsing a list at line 1 column 21"},
      {R"(["a",1,null,[],null])", "invalid length 0, expected struct Inner with 2 elements at line 1 column 14"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(outcome<Sample>(c.text), c.expected);
  }
}

TEST(JsonRecord, MapsKeepOneValuePerNameAndTakeTheLast) {
  using Headers = std::map<std::string, std::string>;
  // The output is sorted because std::map orders its keys. Unlike a record field, a repeated name
  // is no error here.
  EXPECT_EQ(outcome<Headers>(R"({"b":"1","a":"2","b":"3"})"), R"({"a":"2","b":"3"})");
  EXPECT_EQ(outcome<Headers>("{}"), "{}");
  EXPECT_EQ(outcome<Headers>(R"({"a":["x"]})"), "invalid type: sequence, expected a string at line 1 column 5");
  // A map has no array form. The error comes before the bracket is consumed, hence column 0.
  EXPECT_EQ(outcome<Headers>("[]"), "invalid type: sequence, expected a map at line 1 column 0");
}

TEST(JsonValueKind, HoldsAnyValueUnchanged) {
  const std::vector<Case> cases{
      {R"({"b":1,"a":[true,false,null,-5,2.5,1e2,"\u00e9\n"],"c":{}})",
       R"({"b":1,"a":[true,false,null,-5,2.5,100.0,"é\n"],"c":{}})"},
      // A repeated key keeps its first place and takes its last value.
      {R"({"k":1,"z":2,"k":3})", R"({"k":3,"z":2})"},
      {"18446744073709551615", "18446744073709551615"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"0.1", "0.1"},
      {"1e21", "1000000000000000000000.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(outcome<JsonValue>(c.text), c.expected);
  }
  // The optional takes the null for itself and stays empty, so the field is left out when written.
  EXPECT_EQ(outcome<Box<std::optional<JsonValue>>>(R"({"v":null})"), "{}");
  // JsonValue can hold null, yet a missing key is still an error; only an optional may be absent.
  EXPECT_EQ(outcome<Box<JsonValue>>("{}"), "missing field `v` at line 1 column 2");
}

TEST(JsonWriter, FloatsTextsAndAbsentFields) {
  // The .0 keeps a whole float from being read back as an integer.
  EXPECT_EQ(to_json(JsonValue(1.0)), "1.0");
  EXPECT_EQ(to_json(JsonValue(-0.0)), "-0.0");
  // All 17 digits are needed here: 0.3 is a different double.
  EXPECT_EQ(to_json(JsonValue(0.30000000000000004)), "0.30000000000000004");
  // JSON has no notation for infinity or NaN, so both are written as null.
  EXPECT_EQ(to_json(JsonValue(std::numeric_limits<double>::infinity())), "null");
  EXPECT_EQ(to_json(JsonValue(std::numeric_limits<double>::quiet_NaN())), "null");
  // Control characters below 0x20 are escaped, with the short form for the tab, while 0x7F and é
  // pass through. The expected 0x7F sits in an ordinary literal because a raw string would not
  // interpret the escape.
  EXPECT_EQ(to_json(JsonValue("q\"b\\s\x01\x1f\t\x7f é")), R"("q\"b\\s\u0001\u001f\t)" "\x7f" R"( é")");

  struct Nullable {
    std::optional<std::string> a;
    std::string b;
  };
  // Records choose whether an absent optional is left out or written as null.
  EXPECT_EQ(to_json(Sample{.name = "n", .port = 1}), R"({"name":"n","port":1})");
  EXPECT_EQ(to_json(Box<std::optional<double>>{}), "{}");
  // An element of a list cannot be left out like a field, since later elements would move up, so
  // it becomes null.
  EXPECT_EQ(to_json(std::vector<std::optional<double>>{std::nullopt, 2.0}), "[null,2.0]");
}

TEST(JsonWriter, ToJsonValueKeepsTheWritingOrder) {
  const JsonValue value = to_json_value(Sample{.name = "n", .port = 7, .udp = false});
  // The number 7 comes from a 16-bit field on one side and from parsed text on the other, and both
  // must compare equal.
  EXPECT_EQ(value, from_json<JsonValue>(R"({"name":"n","port":7,"udp":false})").value());
  // A default value becomes an object with the first set call, and keys are written in the order
  // they were set.
  JsonValue message;
  message.set("node", value);
  message.set("labelCode", "x");
  EXPECT_EQ(to_json(message), R"({"node":{"name":"n","port":7,"udp":false},"labelCode":"x"})");
}

}  // namespace
}  // namespace app::records
