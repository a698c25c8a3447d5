// A command's named arguments read into a declared record: what reads, and
// the one failure text for an argument that is missing or of the wrong kind.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "records/outcome.h"
#include "records/arguments.h"

namespace app::records {
namespace {

// A nested record with one required and one optional field, to show how a failure inside it is
// reported.
struct Inner {
  std::string type;
  std::optional<std::int32_t> level;
};
// The unnamed pointer is never read; its type alone selects the description that belongs to Inner.
constexpr auto describe(const Inner*) {
  return record("inner", Absent::skip, field("type", &Inner::type), field("level", &Inner::level));
}

// One field for each kind of argument. Only text is not optional, so it is the one a command
// cannot leave out.
struct Sample {
  std::string text;
  std::optional<bool> flag;
  std::optional<double> number;
  std::optional<std::uint64_t> count;
  std::optional<std::uint16_t> port;
  std::optional<std::vector<std::string>> list;
  std::optional<std::map<std::string, std::string>> labels;
  std::optional<Inner> inner;
  std::optional<JsonValue> any;
};
constexpr auto describe(const Sample*) {
  // The order of the fields matters: when several arguments are wrong, the first one listed here
  // is named. Absent::skip leaves empty fields out of the written JSON, which is why {"text":"t"}
  // comes back unchanged.
  return record("sample", Absent::skip, field("text", &Sample::text), field("flag", &Sample::flag),
                field("number", &Sample::number), field("count", &Sample::count), field("port", &Sample::port),
                field("list", &Sample::list), field("labels", &Sample::labels), field("inner", &Sample::inner),
                field("any", &Sample::any));
}

// Gives either the record written back as JSON or the failure text, so one string comparison
// covers both outcomes.
std::string read(std::string_view args_text) {
  const auto args = from_json<JsonValue>(args_text);
  // Marked with "test:" so that a typing mistake in a case cannot pass for a failure of the
  // arguments.
  if (!args) return "test: bad arguments text: " + args.error();
  auto read = read_arguments<Sample>(*args, "c|cmd");
  return read ? to_json(*read) : read.error();
}

TEST(CommandArguments, ReadEachKindAndNameTheFirstArgumentThatFails) {
  const std::string prefix = "invalid argument ";
  // The number 2 returns as 2.0 because the field is a double, while 18446744073709551615, the
  // largest 64-bit value, must come through without rounding. In the case with port -1 and flag
  // "yes" the flag is named, although port stands first in the text. 65536 is one more than a
  // 16-bit port holds. A failure within inner names the argument as a whole and spells out its
  // expected shape.
  const std::vector<fixture::Case> cases{
      // Optional arguments may be left out or null; undeclared ones are ignored.
      {R"({"text":"t"})", R"({"text":"t"})"},
      {R"({"text":"t","flag":null,"inner":null,"other":[1,{}]})", R"({"text":"t"})"},
      {R"({"text":"t","flag":true,"number":2,"count":18446744073709551615,"port":65535,"list":["a"],)"
       R"("labels":{"k":"v"},"inner":{"type":"x","level":-1,"more":0},"any":[null]})",
       R"({"text":"t","flag":true,"number":2.0,"count":18446744073709551615,"port":65535,"list":["a"],)"
       R"("labels":{"k":"v"},"inner":{"type":"x","level":-1},"any":[null]})"},
      // A required argument missing, null or of another kind.
      {R"({})", prefix + "text of command c|cmd: expected text"},
      {R"({"text":null})", prefix + "text of command c|cmd: expected text"},
      {R"({"text":5})", prefix + "text of command c|cmd: expected text"},
      {R"([])", prefix + "text of command c|cmd: expected text"},
      // The first failing field in declaration order is the one named.
      {R"({"flag":1})", prefix + "text of command c|cmd: expected text"},
      {R"({"text":"t","port":-1,"flag":"yes"})", prefix + "flag of command c|cmd: expected boolean"},
      {R"({"text":"t","number":"1"})", prefix + "number of command c|cmd: expected number"},
      {R"({"text":"t","count":-1})", prefix + "count of command c|cmd: expected a whole number"},
      {R"({"text":"t","count":1.5})", prefix + "count of command c|cmd: expected a whole number"},
      {R"({"text":"t","port":65536})", prefix + "port of command c|cmd: expected a whole number up to 65535"},
      {R"({"text":"t","list":[1]})", prefix + "list of command c|cmd: expected a list"},
      {R"({"text":"t","labels":{"k":1}})", prefix + "labels of command c|cmd: expected an object of texts"},
      {R"({"text":"t","inner":{"level":1}})",
       prefix + "inner of command c|cmd: expected {type: text, level: an integer from -2147483648 to 2147483647}"},
      {R"({"text":"t","inner":"x"})",
       prefix + "inner of command c|cmd: expected {type: text, level: an integer from -2147483648 to 2147483647}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(read(c.text), c.expected);
  }
}

}  // namespace
}  // namespace app::records
