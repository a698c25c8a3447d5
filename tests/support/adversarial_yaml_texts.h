#pragma once
// Texts that a YAML writer easily gets wrong: words a YAML 1.1 reader takes
// for null, booleans or numbers, indicators, line breaks and spaces where the
// grammar cares, characters outside the printable set, long keys.
#include <string>
#include <vector>

namespace app::support {

inline const std::vector<std::string>& adversarial_yaml_texts() {
  static const std::vector<std::string> texts{
      "", "~", "null", "Null", "True", "on", "ON", "y", "n", "No", "off", "0123", "0x1F", "0o17", "1_000", "1:30",
      ".inf", "-.Inf", ".nan", "1e3", "+1", "-.5", "12.", "2001-12-14", "<<", "=", "a: b", "#x", "a #b", " lead",
      "trail ", "a\r\nb", "a\rb", "a\x01b", "tab\tx", "nul\x7f", "é ü 中", "\xc2\x85", "x\xe2\x80\xa8y", "line1\nline2",
      "line1\nline2\n", "  x\ny", "\n", "a\n\n", "a'b\"c", "- a", "-", "[a]", "{a}", "*a", "&a", "!a", "|", ">", "%a",
      "@a", "`a", "?", ": x", "plain text", "http://x.y/z?a=b#c",
      // Number forms of YAML 1.1 and near misses.
      "0b1_01", "-0x_fF", "+0o7", "0_9", "09", "1:30:59", "-1:61", "0:30.5", "190:20:30.15", "1.2.3.4", "1_0e5",
      "6.8523015e+5", "685.230_15e+03", "1e", "1.5e+", ".", "._", "0.", "+.5e-3", "1__2", "1:", "2001-1-14",
      // Forms the grammar decides beyond the quoting rule: indicators inside, line breaks with spaces
      // around them, document markers, characters outside the printable set, long keys.
      "a:", "a:b", "a#b", "a ", "--- x", "...", "---", "a\n b", "a \nb", "\na", "\n a", " \n", "x\n\ny", "'",
      "\"", "\\", "a\\nb", "\xef\xbb\xbf" "bom", "x\xef\xbf\xbe", "\xc2\x80", "\xc2\xa0nbsp", "emoji \xf0\x9f\x98\x80",
      "\xf0\x9f\x98\x80\nline", "x\xe2\x80\xa9", std::string("nul\0x", 5), std::string(129, 'k'), std::string(128, 'k'),
      std::string(200, 'k') + "\nnext", "a: b\nc: d\n",
  };
  return texts;
}

}  // namespace app::support
