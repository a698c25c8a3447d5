// The values a load of the page comes with, inside its document.
#include "shell/common/start_values.h"

#include <gtest/gtest.h>

#include "records/json.h"

namespace app::shell {
namespace {

using records::JsonValue;

TEST(StartValues, EachPartIsReadAtEveryLoadAndAPartWithoutValueIsLeftOut) {
  StartValues values;
  int loads = 0;
  values.add("app", [] { return JsonValue(JsonValue::Object{{"name", "Morvane"}}); });
  values.add("loads", [&loads] { return JsonValue(++loads); });
  values.add("missing", [] { return std::optional<JsonValue>(); });
  EXPECT_EQ(values.json(), R"({"app":{"name":"Morvane"},"loads":1})");
  EXPECT_EQ(values.json(), R"({"app":{"name":"Morvane"},"loads":2})");
}

// Texts come from files and the machine (a file's content, a folder's name): none may end the
// script element the values stand in, or open a comment there.
TEST(StartValues, NoTextCanEndTheirScriptElement) {
  StartValues values;
  values.add("file", [] { return JsonValue("</script><script>alert(1)</script><!-- x"); });
  const auto json = values.json();
  EXPECT_EQ(json.find('<'), std::string::npos) << json;
  EXPECT_EQ(json, R"({"file":"\u003c/script>\u003cscript>alert(1)\u003c/script>\u003c!-- x"})");
  const auto read = records::from_json<JsonValue>(json);
  ASSERT_TRUE(read);
  EXPECT_EQ(*read->find("file")->as_string(), "</script><script>alert(1)</script><!-- x");
}

TEST(StartValues, TheBlockStandsAtTheEndOfTheHead) {
  const std::string block = R"(<script type="application/json" id="morvane-start-values">{"a":1}</script>)";
  struct Case {
    std::string page;
    std::string expected;
  };
  const Case cases[] = {
      {"<html><head><title>x</title></head><body></body></html>",
       "<html><head><title>x</title>" + block + "</head><body></body></html>"},
      {"<html><HEAD></HEAD ><body></body></html>", "<html><HEAD>" + block + "</HEAD ><body></body></html>"},
      {"<p>no head</p>", "<p>no head</p>" + block},
  };
  for (const auto& [page, expected] : cases) EXPECT_EQ(with_start_values(page, R"({"a":1})"), expected) << page;
}

}  // namespace
}  // namespace app::shell
