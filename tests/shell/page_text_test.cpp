// The texts the shell puts into pages: the content-security policy, event
// delivery scripts, and the answers of the command endpoint.
#include <gtest/gtest.h>

#include "shell/common/bridge_commands.h"
#include "shell/common/page_policy.h"
#include "shell/common/script_text.h"

namespace app::shell {
namespace {

using records::JsonValue;

// Tag names match in any case, but only as whole names: SCRIPT counts and "scripts" doesn't. A
// data-src attribute is no source, so c() is inline, while the text of a script with an unquoted
// src is left out. An empty inline script is still listed, as an empty string.
TEST(PagePolicy, InlineScriptsAreThoseWithoutSource) {
  const std::string html =
      "<html><head><script>a()</script><script type=\"module\" src=\"/assets/i.js\"></script>"
      "<SCRIPT nomodule>b()</SCRIPT><script data-src=\"x\">c()</script><scripts>no</scripts>"
      "<script src=/x.js>ignored</script><script></script></head></html>";
  const auto scripts = policy::inline_scripts(html);
  EXPECT_EQ(scripts, (std::vector<std::string_view>{"a()", "b()", "c()", ""}));
}

// The single quotes are part of the expected value, because a hash source in a policy is written
// with them. The first value is the SHA-256 of no bytes at all, so an empty script gets a hash
// like any other.
TEST(PagePolicy, HashesAreBase64OfSha256) {
  EXPECT_EQ(policy::script_hash(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
  EXPECT_EQ(policy::script_hash("alert('Hello, world.');"), "'sha256-qznLcsROx4GACP2dm0UCKCzCG+HiZ1guq6ZZDob/Tng='");
}

TEST(PagePolicy, PolicyGoesFirstInTheHeadWithThePageHashes) {
  const auto page = policy::with_policy("<!doctype html><html><head lang=en><script>x=1</script></head></html>");
  const auto meta = page.find("<meta http-equiv=\"Content-Security-Policy\"");
  ASSERT_NE(meta, std::string::npos);
  // Everything up to the policy is unchanged, including the attribute on the head tag. A policy
  // given in a meta element doesn't cover scripts that stand before it, so it has to precede the
  // first one.
  EXPECT_EQ(page.substr(0, meta), "<!doctype html><html><head lang=en>");
  // The semicolon straight after the hash shows that the page's one inline script adds one hash
  // and nothing else is allowed beside 'self'.
  EXPECT_NE(page.find("script-src 'self' " + policy::script_hash("x=1") + ";"), std::string::npos);
  for (const auto* directive : {"default-src 'self'", "style-src 'self' 'unsafe-inline'", "img-src * data:",
                                "font-src 'self' data:", "connect-src 'self' https:"})
    EXPECT_NE(page.find(directive), std::string::npos) << directive;
  EXPECT_EQ(page.find("unsafe-eval"), std::string::npos);
}

// Browsers switch to quirks mode when the doctype isn't first, so the policy goes right behind it,
// and to the very start when there is none. Position 0 in the search result checks both.
TEST(PagePolicy, PageWithoutHeadKeepsItsDoctypeFirst) {
  EXPECT_EQ(policy::with_policy("<!DOCTYPE html><p>x</p>").find("<!DOCTYPE html><meta"), 0u);
  EXPECT_EQ(policy::with_policy("<p>x</p>").find("<meta"), 0u);
}

TEST(ScriptText, PayloadsStayInsideTheirLiteral) {
  struct Case {
    std::string text;
    std::string literal;
  };
  // The text has to survive two readers: the HTML parser, which would end the script element at a
  // closing tag, and the JavaScript parser, which needs quotes, backslashes and line breaks
  // escaped.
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
  // The payload is passed as a string, not as an object, so the page's function receives the two
  // characters {} as text.
  EXPECT_EQ(event_delivery_script("js_callback", "{}"), R"(window.__MORVANE_DELIVER__("js_callback","{}");)");
}

// Notes each call with a prefix for the method it came through, so a test can tell which of the
// two was reached and with what text.
class RecordingBridge : public CommandBridge {
 public:
  std::expected<void, std::string> on_j2n(std::string_view wrapper) override {
    // The call is recorded before the failure is returned, so a failing bridge still shows that
    // the command got to it.
    calls.push_back("j2n:" + std::string(wrapper));
    return fail ? std::unexpected(std::string("reader failed")) : std::expected<void, std::string>{};
  }
  std::expected<void, std::string> on_n2j_callback(std::string_view wrapper) override {
    calls.push_back("n2j:" + std::string(wrapper));
    return fail ? std::unexpected(std::string("reader failed")) : std::expected<void, std::string>{};
  }
  std::vector<std::string> calls;
  bool fail = false;
};

// Builds the argument object the commands expect, with the given value under "wrapper". The value
// may be of another type than text, which the refusal cases use.
JsonValue wrapped(JsonValue wrapper) {
  JsonValue args = JsonValue::Object{};
  args.set("wrapper", std::move(wrapper));
  return args;
}

TEST(PageCommands, RoutesTheTwoBridgeCommandsAndRefusesOthers) {
  struct Case {
    std::string command;
    JsonValue args;
    bool bridge_fails;
    std::optional<std::string> error;
    std::vector<std::string> calls;
  };
  // An empty list of calls means the command was refused before the bridge was touched. A missing
  // wrapper and the number 5 give the same error, names match exactly by case, and the empty name
  // leaves two spaces in its message. An error from the bridge comes back unchanged.
  for (const auto& c : std::vector<Case>{
           {"js_interface", wrapped("{\"callbackId\":1}"), false, std::nullopt, {"j2n:{\"callbackId\":1}"}},
           {"native_callback", wrapped("{}"), false, std::nullopt, {"n2j:{}"}},
           {"js_interface", wrapped("x"), true, "reader failed", {"j2n:x"}},
           {"js_interface", JsonValue::Object{}, false, "invalid argument wrapper of command js_interface: expected text", {}},
           {"native_callback", wrapped(5), false, "invalid argument wrapper of command native_callback: expected text", {}},
           {"js_interfacf", wrapped("{}"), false, "command js_interfacf not found", {}},
           {"JS_INTERFACE", wrapped("{}"), false, "command JS_INTERFACE not found", {}},
           {"", wrapped("{}"), false, "command  not found", {}},
       }) {
    SCOPED_TRACE(c.command);
    RecordingBridge bridge;
    bridge.fail = c.bridge_fails;
    const auto result = run_bridge_command(c.command, c.args, bridge);
    if (c.error) {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), *c.error);
    } else {
      EXPECT_TRUE(result);
    }
    EXPECT_EQ(bridge.calls, c.calls);
  }
}

}  // namespace
}  // namespace app::shell
