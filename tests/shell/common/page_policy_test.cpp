// The content-security policy the shell puts into pages.
#include "shell/common/page_policy.h"

#include <gtest/gtest.h>

namespace app::shell {
namespace {

TEST(PagePolicy, InlineScriptsAreThoseWithoutSource) {
  // Tag names match in any case, data-src is not src, an unquoted src counts, and a longer tag
  // name such as scripts is no script. An empty script is still listed.
  const std::string html =
      "<html><head><script>a()</script><script type=\"module\" src=\"/assets/i.js\"></script>"
      "<SCRIPT nomodule>b()</SCRIPT><script data-src=\"x\">c()</script><scripts>no</scripts>"
      "<script src=/x.js>ignored</script><script></script></head></html>";
  // The result is views into html, so html must stay alive while they are used.
  const auto scripts = policy::inline_scripts(html);
  EXPECT_EQ(scripts, (std::vector<std::string_view>{"a()", "b()", "c()", ""}));
}

// The result already has the single quotes and the sha256- prefix that a policy's source list
// requires.
TEST(PagePolicy, HashesAreBase64OfSha256) {
  EXPECT_EQ(policy::script_hash(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
  EXPECT_EQ(policy::script_hash("alert('Hello, world.');"), "'sha256-qznLcsROx4GACP2dm0UCKCzCG+HiZ1guq6ZZDob/Tng='");
}

TEST(PagePolicy, PolicyGoesFirstInTheHeadWithThePageHashes) {
  // The head tag carries an attribute, so the policy must go after the whole opening tag and not
  // after a fixed-length match.
  const auto page = policy::with_policy("<!doctype html><html><head lang=en><script>x=1</script></head></html>");
  const auto meta = page.find("<meta http-equiv=\"Content-Security-Policy\"");
  ASSERT_NE(meta, std::string::npos);
  EXPECT_EQ(page.substr(0, meta), "<!doctype html><html><head lang=en>");
  // The browser runs an inline script only if its hash is listed, so the page's own script must
  // appear here.
  EXPECT_NE(page.find("script-src 'self' " + policy::script_hash("x=1") + ";"), std::string::npos);
  for (const auto* directive : {"default-src 'self'", "style-src 'self' 'unsafe-inline'",
                                "img-src * data:", "font-src 'self' data:", "connect-src 'self' https:"})
    EXPECT_NE(page.find(directive), std::string::npos) << directive;
  EXPECT_EQ(page.find("unsafe-eval"), std::string::npos);
}

// Markup before the doctype would switch browsers to quirks mode, so the policy follows it;
// without a doctype the policy comes first.
TEST(PagePolicy, PageWithoutHeadKeepsItsDoctypeFirst) {
  EXPECT_EQ(policy::with_policy("<!DOCTYPE html><p>x</p>").find("<!DOCTYPE html><meta"), 0u);
  EXPECT_EQ(policy::with_policy("<p>x</p>").find("<meta"), 0u);
}

}  // namespace
}  // namespace app::shell
