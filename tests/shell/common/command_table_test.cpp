// The command table's contract: one answer per invoke, whatever the handler does.
#include <gtest/gtest.h>

#include "shell/common/command_table.h"

namespace app::shell {
namespace {

TEST(CommandTable, EveryInvokeGetsExactlyOneAnswer) {
  CommandTable table;
  table.add("twice", [](const JsonValue&, Reply reply) {
    reply(JsonValue("first"));
    reply(JsonValue("second"));
  });
  table.add("never", [](const JsonValue&, Reply) {});
  struct Case {
    std::string command;
    std::vector<std::string> answers;
  };
  for (const auto& c : std::vector<Case>{{"twice", {"ok:first"}},
                                         {"never", {"error:the command ended without an answer"}},
                                         {"fs|nope", {"error:command fs|nope not found"}}}) {
    std::vector<std::string> answers;
    table.run(c.command, JsonValue::Object{}, Reply([&answers](CommandResult r) {
                answers.push_back(r ? "ok:" + *r->as_string() : "error:" + r.error());
              }));
    EXPECT_EQ(answers, c.answers) << c.command;
  }
}

}  // namespace
}  // namespace app::shell
