#include "utils/zip/mask_secrets.h"

#include <gtest/gtest.h>

namespace app::utils::zip {
namespace {

TEST(ArchiveMask, CredentialValuesAreMaskedAndTheRestKept) {
  struct Case {
    std::string yaml;
    std::string masked;
  };
  const std::vector<Case> cases = {
      {"secret: abc\nmode: rule\n", "secret: \"******\"\nmode: rule\n"},
      {"secret: ''\n", "secret: \"******\"\n"},
      {"secret: \"a\\\"b\" # note\n", "secret: \"******\" # note\n"},
      {"proxies:\n- name: n1\n  uuid: 0b1c\n  psk: 'it''s'\n  type: ss\n",
       "proxies:\n- name: n1\n  uuid: \"******\"\n  psk: \"******\"\n  type: ss\n"},
      {"proxies:\n  - {name: n2, password: p@ss, server: 1.2.3.4}\n",
       "proxies:\n  - {name: n2, password: \"******\", server: 1.2.3.4}\n"},
      {"  - {\"name\": n3, \"password\": \"x,y\"}\n", "  - {\"name\": n3, \"password\": \"******\"}\n"},
      {"- password: |\n    line1\n    line2\n  name: n4\n", "- password: \"******\"\n  name: n4\n"},
      {"protocol-param: 12:pw\nobfs-param: host\n", "protocol-param: \"******\"\nobfs-param: host\n"},
      // Not keys of their own: values, longer names, nested mappings.
      {"name: password\nmy-secret: keep\npasswords: keep\nsecret:\n  a: b\n",
       "name: password\nmy-secret: keep\npasswords: keep\nsecret:\n  a: b\n"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.yaml);
    EXPECT_EQ(mask_secrets(c.yaml), c.masked);
  }
}

}  // namespace
}  // namespace app::utils::zip
