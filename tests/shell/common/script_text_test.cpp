// The scripts the shell puts into pages: event delivery with its payload kept a literal.
#include "shell/common/script_text.h"

#include <gtest/gtest.h>

namespace app::shell {
namespace {

TEST(ScriptText, PayloadsStayInsideTheirLiteral) {
  struct Case {
    std::string text;
    std::string literal;
  };
  for (const auto& c : std::vector<Case>{
           {R"({"callbackId":1,"data":"a"})", R"("{\"callbackId\":1,\"data\":\"a\"}")"},
           {"back\\slash", R"("back\\slash")"},
           {"line\nbreak\r\ttab", R"("line\u000abreak\u000d\u0009tab")"},
           {"</script><script>alert(1)</script>", R"("\u003c/script>\u003cscript>alert(1)\u003c/script>")"},
           {"sep\xe2\x80\xa8para\xe2\x80\xa9", R"("sep\u2028para\u2029")"},
           {"caf\xc3\xa9 \xe2\x82\xac", "\"caf\xc3\xa9 \xe2\x82\xac\""},
           {std::string("nul\0x", 5), R"("nul\u0000x")"},
       }) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(script_string_literal(c.text), c.literal);
  }
  EXPECT_EQ(event_delivery_script("js_callback", "{}"), R"(window.__MORVANE_DELIVER__("js_callback","{}");)");
}

}  // namespace
}  // namespace app::shell
