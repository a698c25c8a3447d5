/*
 * Checks that credentials in a YAML text are replaced by a mask while the remaining text keeps its
 * exact form. The first test runs mask_secrets over many spellings of keys and values and compares
 * whole texts. The second covers input that can't be masked reliably, where a one-line note must
 * take the place of the entire text, so nothing of it gets through.
 */
#include "utils/zip/mask_secrets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace app::utils::zip {
namespace {

// A std::string, so that the rows below can join it to literals with +.
const std::string mask(masked_value);

TEST(ArchiveMask, EveryYamlSpellingOfACredentialIsMaskedAndTheRestKept) {
  struct Case {
    std::string yaml;
    std::string masked;
  };
  // A masked value loses its quotes, tag or block header and shrinks to one line: the block
  // password with line1 and line2 becomes a single mask. An anchor stays, because aliases still
  // refer to it. In the row with &pw the value sits under the harmless key base and is masked only
  // because password uses it through *pw further down, so masking can't be decided by the nearest
  // key in one forward pass.
  const std::vector<Case> cases = {
      {"secret: abc\nmode: rule\n", "secret: " + mask + "\nmode: rule\n"},
      {"secret: ''\n", "secret: " + mask + "\n"},
      {"secret: \"a\\\"b\" # note\n", "secret: " + mask + " # note\n"},
      {"proxies:\n- name: n1\n  uuid: 0b1c\n  psk: 'it''s'\n  type: ss\n",
       "proxies:\n- name: n1\n  uuid: " + mask + "\n  psk: " + mask + "\n  type: ss\n"},
      {"protocol-param: 12:pw\nobfs-param: host\n", "protocol-param: " + mask + "\nobfs-param: host\n"},
      {"- {obfs-password: o, auth: a, auth-str: s, token: t, private-key: k, pre-shared-key: p}\n",
       "- {obfs-password: " + mask + ", auth: " + mask + ", auth-str: " + mask + ", token: " + mask +
           ", private-key: " + mask + ", pre-shared-key: " + mask + "}\n"},
      // Login headers of the transports, in any letter case, also as lists.
      {"ws-opts:\n  path: /x\n  headers:\n    Host: h\n    Authorization: Bearer t\n    cookie: c=1\n",
       "ws-opts:\n  path: /x\n  headers:\n    Host: h\n    Authorization: " + mask + "\n    cookie: " + mask + "\n"},
      {"http-opts:\n  headers:\n    COOKIE:\n    - a=1\n    - b=2\n    Proxy-Authorization: [Basic x]\n",
       "http-opts:\n  headers:\n    COOKIE:\n    - " + mask + "\n    - " + mask + "\n    Proxy-Authorization: [" + mask +
           "]\n"},
      {"h2-opts: {host: [a], headers: {Authorization: \"Bearer t\"}}\n",
       "h2-opts: {host: [a], headers: {Authorization: " + mask + "}}\n"},
      // Flow maps, nested and spread over lines; quoted keys; a blank before the colon.
      {"proxies:\n  - {name: n2, password: p@ss, server: 1.2.3.4}\n",
       "proxies:\n  - {name: n2, password: " + mask + ", server: 1.2.3.4}\n"},
      {"  - {\"name\": n3, \"password\": \"x,y\"}\n", "  - {\"name\": n3, \"password\": " + mask + "}\n"},
      {"- {name: n,\n   password: a\n     b,\n   port: 1}\n", "- {name: n,\n   password: " + mask + ",\n   port: 1}\n"},
      {"'uuid': u\npassword : hunter2\n", "'uuid': " + mask + "\npassword : " + mask + "\n"},
      // Scalars over several lines: plain, quoted, literal and folded blocks.
      {"password: abc\n  def\nname: x\n", "password: " + mask + "\nname: x\n"},
      {"password: \"a\n  b\"\nuuid: 'c\n\n  d'\nname: x\n", "password: " + mask + "\nuuid: " + mask + "\nname: x\n"},
      {"- password: |\n    line1\n    line2\n  name: n4\n", "- password: " + mask + "\n  name: n4\n"},
      {"password: |+ # kept\n  a\n\nsecret: >-\n  b\n  c\nname: x\n",
       "password: " + mask + "\nsecret: " + mask + "\nname: x\n"},
      // Explicit keys, tags, anchors and aliases.
      {"? password\n: hunter2\n? auth\n: |\n  a\n", "? password\n: " + mask + "\n? auth\n: " + mask + "\n"},
      {"password: !!str 1234\n", "password: " + mask + "\n"},
      {"base: &pw hunter2\nproxies:\n- password: *pw\n", "base: &pw " + mask + "\nproxies:\n- password: *pw\n"},
      {"x: &o {password: a}\ny:\n  <<: *o\n", "x: &o {password: " + mask + "}\ny:\n  <<: *o\n"},
      {"password: [a, b]\n", "password: [" + mask + ", " + mask + "]\n"},
      // Under a credential key every value is masked; keys stay.
      {"secret:\n  a: b\n", "secret:\n  a: " + mask + "\n"},
      // Line ends, markers, other scripts and a byte order mark.
      {"secret: abc\r\nmode: rule\r\n", "secret: " + mask + "\r\nmode: rule\r\n"},
      {"---\nsecret: a\n...\n", "---\nsecret: " + mask + "\n...\n"},
      {"名前: 値\npassword: ü\nname: é\n", "名前: 値\npassword: " + mask + "\nname: é\n"},
      {"\xEF\xBB\xBFsecret: a\n", "\xEF\xBB\xBFsecret: " + mask + "\n"},
      // Not credentials: values, longer names, empty values.
      {"name: password\nmy-secret: keep\npasswords: keep\nauthor: me\n",
       "name: password\nmy-secret: keep\npasswords: keep\nauthor: me\n"},
      {"password:\nname: x\n", "password:\nname: x\n"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.yaml);
    // Comparing whole texts also guards what must not change: comments, indentation, key quoting,
    // CR LF line ends and the byte order mark.
    EXPECT_EQ(mask_secrets(c.yaml), c.masked);
  }
}

TEST(ArchiveMask, TextsThatAreNotOneYamlDocumentAreLeftOut) {
  struct Case {
    std::string yaml;
    std::string note;
  };
  const std::vector<Case> cases = {
      {"secret: \"abc\nmode: [", "# left out of the archive: the file is not readable YAML: "},
      {"secret: a\n---\nsecret: b\n", "# left out of the archive: the file is not readable YAML: "},
      {"secret: \xff\n", "# left out of the archive: the file is not UTF-8 text\n"},
      // Nested far too deep: left out at once, however long the text.
      {"secret: abc\nx: " + std::string(100'000, '[') + std::string(100'000, ']') + "\n",
       "# left out of the archive: the file is not readable YAML: nested deeper than 128 levels at line 2 column 131\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.yaml);
    const auto masked = mask_secrets(c.yaml);
    EXPECT_TRUE(masked.starts_with(c.note)) << masked;
    // The first and last inputs contain abc as their secret, so this fails if the note quotes the
    // text it replaces, for instance within a parser message.
    EXPECT_EQ(masked.find("abc"), std::string::npos);
    EXPECT_EQ(masked.back(), '\n');
  }
}

}  // namespace
}  // namespace app::utils::zip
