/*
 * Exercises the YAML reader and writer through small records, each tied to its field names by a
 * describe overload. Awkward texts make a round trip through to_yaml and from_yaml and are then
 * compared with what python3-yaml reads from the same output. The writer tests compare exact
 * bytes, while the reader test puts a result or its failure into one string through outcome, so a
 * single table covers both. The last two tests check that repeated aliases and deep nesting end in
 * an error instead of unbounded work.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "records/outcome.h"
#include "records/json.h"
#include "records/yaml.h"
#include "support/adversarial_yaml_texts.h"
#include "support/yaml_oracle.h"

namespace app::records {
namespace {

struct Text {
  std::string text;
};
constexpr auto describe(const Text*) { return record("Text", Absent::skip, field("text", &Text::text)); }

struct Point {
  std::optional<double> x;
  std::optional<double> y;
};
// Absent::null writes an empty optional as `null`, where Absent::skip leaves the line out: the
// empty Doc below is written with `x: null` and `y: null` but without a `port` line.
constexpr auto describe(const Point*) {
  return record("Point", Absent::null, field("x", &Point::x), field("y", &Point::y));
}

struct Doc {
  std::string name;
  bool flag = false;
  std::vector<std::string> items;
  Point at;
  std::optional<std::uint16_t> port;
};
constexpr auto describe(const Doc*) {
  return record("Doc", Absent::skip, field("name", &Doc::name), field("flag", &Doc::flag),
                field("items", &Doc::items), field("at", &Doc::at), field("port", &Doc::port));
}

TEST(YamlTexts, AdversarialTextsReadBackEqualHereAndInAYaml11Reader) {
  const auto& texts = support::adversarial_yaml_texts();
  std::vector<std::string> written;
  for (const auto& text : texts) {
    written.push_back(to_yaml(Text{text}));
    SCOPED_TRACE(written.back());
    const auto back = from_yaml<Text>(written.back());
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back->text, text);
    // Three dots at the start of a line are YAML's document end marker, which must not follow a
    // text.
    EXPECT_EQ(written.back().find("\n..."), std::string::npos);
    EXPECT_EQ(written.back().back(), '\n');
  }
  const auto by_python = support::read_by_python(written, "doc[\"text\"]");
  // Must stop the test on a mismatch, because the loop below indexes by_python by the positions in
  // texts.
  ASSERT_EQ(by_python.size(), texts.size()) << "python3-yaml did not read the texts";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(written[i]);
    EXPECT_EQ(by_python[i], JsonValue(texts[i]));
  }
}

TEST(YamlTexts, LongDigitRunsAreWrittenWithoutExhaustingTheStack) {
  const std::string digits(200000, '7');
  struct Case {
    std::string text;
    bool quoted;
  };
  // The quoted cases would otherwise read as numbers. YAML 1.1 allows underscores in integers, so
  // `+777_` is one of them, while a base 60 group such as the 59 in `1:59` has at most two digits,
  // so `1:` before a long run can stay plain.
  const std::vector<Case> cases{
      {digits, true}, {"-" + digits, true}, {"." + digits, true}, {"1." + digits + "e5", true},
      {"1:" + digits, false}, {digits + "x", false}, {"+" + digits + "_", true},
  };
  for (const auto& c : cases) {
    // Shows three characters from each end, such as `-77...777`, so that a failure does not print
    // the 200000 digits as its trace.
    SCOPED_TRACE(c.text.substr(0, 3) + "..." + c.text.substr(c.text.size() - 3));
    const std::string written = to_yaml(Text{c.text});
    EXPECT_EQ(written.starts_with("text: \""), c.quoted);
    const auto back = from_yaml<Text>(written);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back->text, c.text);
  }
}

TEST(YamlWriter, BlockStyleInDeclarationOrder) {
  Doc doc{.name = "nm", .flag = true, .items = {"a", "8080"}, .at = {.x = 120.0, .y = std::nullopt}, .port = 7890};
  // The item 8080 needs its quotes to remain a string, and 120.0 keeps its fraction to remain a
  // floating point number. List dashes stand at the column of their key, while the fields of a
  // nested record are indented by two.
  EXPECT_EQ(to_yaml(doc),
            "name: nm\n"
            "flag: true\n"
            "items:\n"
            "- a\n"
            "- \"8080\"\n"
            "at:\n"
            "  x: 120.0\n"
            "  y: null\n"
            "port: 7890\n");
  Doc empty;
  EXPECT_EQ(to_yaml(empty), "name: \"\"\nflag: false\nitems: []\nat:\n  x: null\n  y: null\n");
  // Large and small numbers are written without an exponent: 1e21 becomes a 1 with 21 zeros and
  // `.0`, and -2.5e-7 below becomes -0.00000025.
  const Point special{.x = std::numeric_limits<double>::infinity(), .y = 1e21};
  EXPECT_EQ(to_yaml(special), "x: .inf\ny: 1000000000000000000000.0\n");
  EXPECT_EQ(to_yaml(Point{.x = std::numeric_limits<double>::quiet_NaN(), .y = -2.5e-7}), "x: .nan\ny: -0.00000025\n");
  const auto back = from_yaml<Point>(to_yaml(special));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->y, 1e21);
}

using fixture::Case;

// The document's text when it reads (written back as JSON for a compact view), else the failure.
template <class T>
std::string outcome(std::string_view text) {
  auto read = from_yaml<T>(text);
  return read ? to_json(*read) : read.error();
}

TEST(YamlReader, RecordRulesAndFailureTexts) {
  // Lines and columns count from 1 and point at the offending value: in `items: ~` the null is at
  // column 8. A key with nothing after it reads as an empty list, but an explicit `~` there fails.
  // Unknown keys such as `extra` are skipped, and keys are case sensitive, so `Name` leaves `name`
  // missing. JSON has no infinity, so `y: .inf` shows as null in the compact view.
  const std::vector<Case> cases{
      {"name: a\nflag: true\nitems: [x]\nat: {x: 1}\n", R"({"name":"a","flag":true,"items":["x"],"at":{"x":1.0,"y":null}})"},
      {"", "missing field `name` at line 1 column 1"},
      {"# only a comment\n\n", "missing field `name` at line 3 column 1"},
      {"---\n", "missing field `name` at line 2 column 1"},
      {"~\n", "missing field `name` at line 1 column 1"},
      {"- a\n", "invalid type: sequence, expected struct Doc at line 1 column 1"},
      {"just text\n", R"(invalid type: string "just text", expected struct Doc at line 1 column 1)"},
      {"name: a\n---\nname: b\n", "deserializing from YAML containing more than one document is not supported"},
      {"name: a\nflag: false\nitems:\nat:\nextra: [1, {2: 3}]\n", R"({"name":"a","flag":false,"items":[],"at":{"x":null,"y":null}})"},
      {"name: a\nflag: false\nitems: ~\nat:\n", "items: invalid type: null, expected a sequence at line 3 column 8"},
      {"name: a\nname: b\n", "duplicate field `name` at line 2 column 1"},
      {"'name': a\n\"name\": b\n", "duplicate field `name` at line 2 column 1"},
      {"Name: a\n", "missing field `name` at line 1 column 1"},
      {"name: 5\nflag: \"true\"\n", R"(flag: invalid type: string "true", expected a boolean at line 2 column 7)"},
      {"name: 5\nflag: yes\n", R"(flag: invalid type: string "yes", expected a boolean at line 2 column 7)"},
      {"name: ~\nflag: TRUE\nitems: [a, [b]]\nat:\n", "items[1]: invalid type: sequence, expected a string at line 3 column 12"},
      {"name: x\nflag: true\nitems: []\nat: {x: a}\n", R"(at.x: invalid type: string "a", expected f64 at line 4 column 9)"},
      {"name: x\nflag: true\nitems: []\nat: {x: ~, y: .inf}\n", "{\"name\":\"x\",\"flag\":true,\"items\":[],\"at\":{\"x\":null,\"y\":null}}"},
      {"name: x\nflag: true\nitems: []\nat:\nport: 65536\n", "port: invalid value: integer `65536`, expected u16 at line 5 column 7"},
      {"name: x\nflag: true\nitems: []\nat:\nport: 0x1F\n", R"({"name":"x","flag":true,"items":[],"at":{"x":null,"y":null},"port":31})"},
      {"name: x\nflag: true\nitems: []\nat:\nport: 5.0\n", "port: invalid type: floating point `5.0`, expected u16 at line 5 column 7"},
      {"name: x\nflag: true\nitems: []\nat:\nport: '5'\n", R"(port: invalid type: string "5", expected u16 at line 5 column 7)"},
      {"base: &b [a, b]\nname: x\nflag: true\nitems: *b\nat:\n", R"({"name":"x","flag":true,"items":["a","b"],"at":{"x":null,"y":null}})"},
      {"name: *nowhere\n", "unknown anchor at line 1 column 7"},
      {"name: [a\n", "did not find expected ',' or ']' at line 2 column 1, while parsing a flow sequence at line 1 column 7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(outcome<Doc>(c.text), c.expected);
  }
}

using Nested = std::vector<std::vector<std::vector<std::vector<std::vector<
    std::vector<std::vector<std::vector<std::vector<std::vector<std::string>>>>>>>>>>;
// Ten levels of list, as many as `a9` has in the text below (a0 to a9), so the type fits the
// document and the failure has to come from the repetition limit.
struct Deep {
  Nested name;
};
constexpr auto describe(const Deep*) { return record("Deep", Absent::skip, field("name", &Deep::name)); }

TEST(YamlReader, AliasesCannotMultiplyWork) {
  // Each level names the one before it ten times: 10^9 items if expanded.
  std::string text = "a0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
  for (int level = 1; level <= 9; ++level) {
    text += "a" + std::to_string(level) + ": &a" + std::to_string(level) + " [";
    // Level 1 becomes `a1: &a1 [*a0, *a0, ...]` with ten aliases, so the text grows by one short
    // line per level while its expansion grows tenfold.
    for (int k = 0; k < 10; ++k) text += (k ? ", *a" : "*a") + std::to_string(level - 1);
    text += "]\n";
  }
  text += "name: *a9\n";
  const std::string failure = outcome<Deep>(text);
  EXPECT_NE(failure.find("repetition limit exceeded"), std::string::npos) << failure;
}

// Sequences nested `depth` levels deep in flow style, or mappings in block style.
std::string nested(std::size_t depth, bool flow) {
  std::string text;
  if (flow) return std::string(depth, '[') + "x" + std::string(depth, ']');
  // Depth 2 gives `a:`, then ` a:`, then `  x`. The indentation makes the size grow with the
  // square of the depth: 2000 levels already take about two million bytes, so the block case stays
  // far below the million levels of the flow case.
  for (std::size_t level = 0; level < depth; ++level) text += std::string(level, ' ') + "a:\n";
  return text + std::string(depth, ' ') + "x\n";
}

TEST(YamlReader, NestingIsBoundedAndAFarDeeperTextFailsAtTheBound) {
  struct Nesting {
    std::size_t depth;
    bool flow;
    std::string expected;  // empty: read
  };
  for (const auto& c : std::vector<Nesting>{
           {128, true, ""},
           {128, false, ""},
           {129, true, "nested deeper than 128 levels at line 1 column 129"},
           {129, false, "nested deeper than 128 levels at line 129 column 129"},
           // Without the bound these take minutes: each level slows the reading of the next.
           {1'000'000, true, "nested deeper than 128 levels at line 1 column 129"},
           {2'000, false, "nested deeper than 128 levels at line 129 column 129"},
       }) {
    SCOPED_TRACE(std::to_string(c.depth) + (c.flow ? " flow" : " block"));
    const auto doc = yaml::parse(nested(c.depth, c.flow));
    EXPECT_EQ(doc ? std::string() : doc.error(), c.expected);
  }
}

}  // namespace
}  // namespace app::records
