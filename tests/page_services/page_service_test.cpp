// The command table's contract: one answer per invoke, whatever the handler does.
#include <gtest/gtest.h>

#include "shell/common/page_service.h"

namespace app::shell {
namespace {

TEST(CommandTable, EveryInvokeGetsExactlyOneAnswer) {
  CommandTable table;
  // The first reply wins and the second is dropped without an error.
  table.add("twice", [](const JsonValue&, Reply reply) {
    reply(JsonValue("first"));
    reply(JsonValue("second"));
  });
  // The handler lets its Reply go unused; its destruction has to produce the error answer, or the
  // caller would wait for ever.
  table.add("never", [](const JsonValue&, Reply) {});
  struct Case {
    std::string command;
    std::vector<std::string> answers;
  };
  for (const auto& c : std::vector<Case>{{"twice", {"ok:first"}},
                                         {"never", {"error:the command ended without an answer"}},
                                         {"fs|nope", {"error:command fs|nope not found"}}}) {
    // Collecting the answers in a list checks their number as well as their text. The list is
    // compared as soon as run returns, so these answers must arrive during the call.
    std::vector<std::string> answers;
    table.run(c.command, JsonValue::Object{}, Reply([&answers](CommandResult r) {
                answers.push_back(r ? "ok:" + *r->as_string() : "error:" + r.error());
              }));
    EXPECT_EQ(answers, c.answers) << c.command;
  }
}

TEST(CommandTable, ArgumentsAreReadByKind) {
  JsonValue args = JsonValue::Object{};
  args.set("text", "t");
  args.set("flag", true);
  args.set("number", 2.5);
  args.set("nothing", nullptr);
  EXPECT_EQ(text_argument(args, "text", "c").value(), "t");
  EXPECT_EQ(text_argument(args, "flag", "c").error(), "invalid argument flag of command c: expected text");
  // A null is refused as text, but the boolean reader below treats it as absent and returns the
  // fallback, here true.
  EXPECT_EQ(text_argument(args, "nothing", "c").error(), "invalid argument nothing of command c: expected text");
  EXPECT_TRUE(bool_argument(args, "flag", "c", false).value());
  EXPECT_TRUE(bool_argument(args, "nothing", "c", true).value());
  EXPECT_EQ(bool_argument(args, "text", "c", false).error(), "invalid argument text of command c: expected boolean");
  EXPECT_EQ(number_argument(args, "number", "c").value(), 2.5);
  // The outer value() is the successful read and the inner optional is empty: a missing number is
  // no error.
  EXPECT_FALSE(number_argument(args, "missing", "c").value().has_value());
  EXPECT_EQ(number_argument(args, "text", "c").error(), "invalid argument text of command c: expected number");
}

}  // namespace
}  // namespace app::shell
