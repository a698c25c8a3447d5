// The command table's contract: one answer per invoke, whatever the handler
// does, and no answer to the page larger than its bound.
#include <functional>

#include <gtest/gtest.h>

#include "records/json.h"
#include "shell/common/command_table.h"

namespace app::shell {
namespace {

TEST(CommandTable, EveryInvokeGetsExactlyOneAnswer) {
  CommandTable table;
  // Answers twice on purpose; only the first answer may get through.
  table.add("twice", [](const JsonValue&, Reply reply) {
    reply(JsonValue("first"));
    reply(JsonValue("second"));
  });
  // Drops its reply without a call, which must still produce an error answer.
  table.add("never", [](const JsonValue&, Reply) {});
  struct Case {
    std::string command;
    std::vector<std::string> answers;
  };
  for (const auto& c : std::vector<Case>{{"twice", {"ok:first"}},
                                         {"never", {"error:the command ended without an answer"}},
                                         {"fs|nope", {"error:command fs|nope not found"}}}) {
    std::vector<std::string> answers;
    // The sink turns a result into one short string, ok: or error: plus the text. It reads the
    // value as a string, so it suits only handlers that answer with text.
    table.run(c.command, JsonValue::Object{}, Reply([&answers](CommandResult r) {
                answers.push_back(r ? "ok:" + *r->as_string() : "error:" + r.error());
              }));
    EXPECT_EQ(answers, c.answers) << c.command;
  }
}

TEST(CommandTable, ThePageReadsEachAnswerAsTextOfBoundedSize) {
  const std::string too_large = R"({"error":"the answer is larger than )" + std::to_string(max_answer_bytes) +
                                R"( bytes, more than the page is sent"})";
  // The bound applies to the value's own JSON text and not to the surrounding object: this string
  // passes although {"ok":} adds more bytes around it.
  const std::string largest(max_answer_bytes - 2, 'x');  // its JSON text: the quotes make it exactly the bound
  struct Case {
    std::string name;
    std::function<void(const Reply&)> answer;
    std::string text;
  };
  // Covers answers given as values and as ready JSON text, each with a success and a failure, then
  // no answer, then sizes at the bound and one byte over it. An answer that is too large is
  // replaced by an error and never cut short.
  for (const auto& c : std::vector<Case>{
           {"value", [](const Reply& r) { r(JsonValue(JsonValue::Array{JsonValue(1), JsonValue("a")})); },
            R"({"ok":[1,"a"]})"},
           {"failure", [](const Reply& r) { r(std::unexpected(std::string("no \"way\""))); },
            R"({"error":"no \"way\""})"},
           {"written", [](const Reply& r) { r.written(JsonText{R"([{"id":1}])"}); }, R"({"ok":[{"id":1}]})"},
           {"written failure", [](const Reply& r) { r.written(std::unexpected(std::string("bad"))); },
            R"({"error":"bad"})"},
           {"none", [](const Reply&) {}, R"({"error":"the command ended without an answer"})"},
           {"largest value", [&largest](const Reply& r) { r(JsonValue(largest)); }, R"({"ok":")" + largest + R"("})"},
           {"value one byte larger", [&largest](const Reply& r) { r(JsonValue(largest + "x")); }, too_large},
           {"written one byte larger",
            [](const Reply& r) { r.written(JsonText{std::string(max_answer_bytes + 1, '1')}); }, too_large},
       }) {
    std::vector<std::string> texts;
    // The reply is a temporary that is gone at the end of this statement, so the case without an
    // answer has its error text before the count is checked.
    c.answer(Reply::as_text([&texts](std::string text) { texts.push_back(std::move(text)); }));
    ASSERT_EQ(texts.size(), 1u) << c.name;
    // Compared inside EXPECT_TRUE so that a mismatch prints at most 200 characters of the answer
    // instead of the whole of a very large text.
    EXPECT_TRUE(texts[0] == c.text) << c.name << ": " << texts[0].substr(0, 200);
  }
}

// A sink that takes values gets the written JSON text as a parsed value, which is turned back into
// text here for the comparison.
TEST(CommandTable, AWrittenAnswerReachesAValueSinkAsItsValue) {
  std::vector<std::string> answers;
  const Reply reply(
      [&answers](CommandResult r) { answers.push_back(r ? records::to_json(*r) : "error:" + r.error()); });
  reply.written(JsonText{R"([{"b":[0,255]}])"});
  // The reply is already used up, so this second answer is dropped.
  reply.written(JsonText{"[2]"});
  EXPECT_EQ(answers, std::vector<std::string>{R"([{"b":[0,255]}])"});
}

}  // namespace
}  // namespace app::shell
