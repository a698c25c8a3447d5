// The YAML writer against libyaml's emitter (the oracle, given the same
// events) and against two readers: every text of the adversarial table, in
// every place a document can hold a text, must come out byte for byte as
// libyaml lays it out and read back equal through libyaml and python3-yaml.
#include "records/yaml/writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "records/json.h"
#include "records/yaml.h"
#include "support/adversarial_yaml_texts.h"
#include "support/libyaml_emitter.h"
#include "support/yaml_oracle.h"

namespace app::records {
namespace {

struct Inner {
  std::string name;
  std::vector<std::string> tags;
  std::map<std::string, std::string> headers;
  friend bool operator==(const Inner&, const Inner&) = default;
};
constexpr auto describe(const Inner*) {
  return record("Inner", Absent::skip, field("name", &Inner::name), field("tags", &Inner::tags),
                field("headers", &Inner::headers));
}

// A text in every place the core documents put one: a value, a list item, a
// map key and value, and the same inside a record inside a list, and inside
// a record that is a value; lists of lists and empty containers beside them.
struct Shapes {
  std::string text;
  std::vector<std::string> list;
  std::map<std::string, std::string> map;
  std::vector<Inner> records;
  std::optional<Inner> nested;
  std::vector<std::vector<std::string>> lists;
  std::map<std::string, std::vector<std::string>> map_of_lists;
  std::vector<std::string> empty_list;
  std::map<std::string, std::string> empty_map;
  std::optional<std::int64_t> number;
  friend bool operator==(const Shapes&, const Shapes&) = default;
};
constexpr auto describe(const Shapes*) {
  return record("Shapes", Absent::skip, field("text", &Shapes::text), field("list", &Shapes::list),
                field("map", &Shapes::map), field("records", &Shapes::records), field("nested", &Shapes::nested),
                field("lists", &Shapes::lists), field("map_of_lists", &Shapes::map_of_lists),
                field("empty_list", &Shapes::empty_list), field("empty_map", &Shapes::empty_map),
                field("number", &Shapes::number));
}

Shapes shapes_of(const std::string& t) {
  const Inner inner{t, {t, "b"}, {{t, t}, {"Host", t}}};
  return Shapes{.text = t,
                .list = {t, "x", t},
                .map = {{t, "v"}, {"k", t}},
                .records = {inner, Inner{"plain", {}, {}}},
                .nested = inner,
                .lists = {{t, t}, {}, {"y"}},
                .map_of_lists = {{t, {t}}, {"z", {}}},
                .empty_list = {},
                .empty_map = {},
                .number = -12};
}

template <class T>
std::string written_by_libyaml(const T& value) {
  support::LibyamlEmitter emitter;
  yaml::write(emitter, value);
  return emitter.finish();
}

TEST(YamlWriter, LaysOutEveryTextInEveryPlaceAsLibyamlDoes) {
  for (const auto& t : support::adversarial_yaml_texts()) {
    SCOPED_TRACE(t);
    const Shapes doc = shapes_of(t);
    EXPECT_EQ(to_yaml(doc), written_by_libyaml(doc));
  }
  EXPECT_EQ(to_yaml(Shapes{}), written_by_libyaml(Shapes{}));
  EXPECT_EQ(to_yaml(std::vector<std::string>{"a", "b"}), written_by_libyaml(std::vector<std::string>{"a", "b"}));
}

// Texts made of the pieces the grammar cares about, in every order up to a
// few pieces, with a fixed seed: what the table above may have missed.
TEST(YamlWriter, LaysOutMadeUpTextsAsLibyamlDoes) {
  const std::vector<std::string> pieces{
      " ", "\n", ":", "#", "-", "?", "'", "\"", "\\", "\t", "a", "0", ".", "|", ">", "[", "}", ",", "&", "!", "%",
      "\r", "é", "\xe2\x80\xa8", "\xc2\x85", "\xc2\x9f", "\xef\xbb\xbf", "\xf0\x9f\x98\x80", "~", "e", "_", "\x7f",
      "\xff", "\xe2\x82",  // broken sequences: repaired the same way on both sides
  };
  std::mt19937 random(20240501);
  std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1);
  std::uniform_int_distribution<int> length(0, 7);
  for (int round = 0; round < 4000; ++round) {
    std::string t;
    for (int n = length(random); n > 0; --n) t += pieces[piece(random)];
    SCOPED_TRACE(t);
    const Shapes doc = shapes_of(t);
    const std::string ours = to_yaml(doc);
    ASSERT_EQ(ours, written_by_libyaml(doc));
  }
}

TEST(YamlWriter, EveryDocumentReadsBackEqualHereAndInAYaml11Reader) {
  std::vector<std::string> written;
  std::vector<JsonValue> expected;
  for (const auto& t : support::adversarial_yaml_texts()) {
    const Shapes doc = shapes_of(t);
    written.push_back(to_yaml(doc));
    SCOPED_TRACE(written.back());
    const auto back = from_yaml<Shapes>(written.back());
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, doc);
    EXPECT_EQ(written.back().find("\n..."), std::string::npos);
    expected.push_back(to_json_value(doc));
  }
  const auto by_python = support::read_by_python(written, "doc");
  ASSERT_EQ(by_python.size(), written.size()) << "python3-yaml did not read the documents";
  for (std::size_t i = 0; i < written.size(); ++i) {
    SCOPED_TRACE(written[i]);
    EXPECT_EQ(by_python[i], expected[i]);
  }
}

}  // namespace
}  // namespace app::records
