// The GNOME translation of the proxy bypass list.
#include <gtest/gtest.h>

#include "platform/sysproxy.h"

namespace app::platform {
namespace {

TEST(SysproxyBypass, TheBypassListIsTranslatedToWhatGnomeMatches) {
  struct Case {
    std::string bypass;
    std::vector<std::string> hosts;
    std::vector<std::string> dropped;
  };
  for (const auto& c : std::vector<Case>{
           {"localhost;127.*;192.168.*;<local>", {"localhost", "127.0.0.0/8", "192.168.0.0/16"}, {"<local>"}},
           {"10.*.*.*;172.16.5.*;192.168.1.7", {"10.0.0.0/8", "172.16.5.0/24", "192.168.1.7"}, {}},
           {"*.example.com; intranet ;example.org:8080;[::1];::1",
            {"*.example.com", "intranet", "example.org:8080", "[::1]", "::1"},
            {}},
           {"*;*example*;192.*.1.1;ex*ample.com;<LOCAL>;300.*",
            {},
            {"*", "*example*", "192.*.1.1", "ex*ample.com", "<LOCAL>", "300.*"}},
           {";;localhost;;localhost;127.*;127.0.0.0/8", {"localhost", "127.0.0.0/8"}, {}},
           {"", {}, {}},
       }) {
    SCOPED_TRACE(c.bypass);
    const auto translated = gnome_ignore_hosts(c.bypass);
    EXPECT_EQ(translated.hosts, c.hosts);
    EXPECT_EQ(translated.dropped, c.dropped);
  }
}

}  // namespace
}  // namespace app::platform
