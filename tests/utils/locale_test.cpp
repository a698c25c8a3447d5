/*
 * Follows the locale from the environment to the texts shown: variables become a tag, the tag
 * picks a menu index and a text table, and placeholders in the text are filled in. The first four
 * tests pass their input directly. The last one goes through state stored for the whole process,
 * so it relies on nothing having stored a locale before it.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/scoped_env.h"
#include "utils/locale.h"

namespace app::utils::locale {
namespace {

// LANGUAGE is a list whose empty entries are skipped: ":fr_FR" gives fr-FR. A variable set to an
// empty string passes the turn on, but LC_ALL=C ends the search with no tag, although LANG names a
// language. Encoding and "@" endings are cut off.
TEST(Locale, EnvironmentGivesTheFirstSetVariableAsATag) {
  using Env = std::map<std::string, std::string>;
  struct Case {
    Env env;
    std::optional<std::string> tag;
  };
  for (const auto& c : std::vector<Case>{
           {{{"LANG", "zh_TW.UTF-8"}}, "zh-TW"},
           {{{"LANG", "zh_HK.UTF-8"}}, "zh-HK"},
           {{{"LANGUAGE", "zh_CN:en"}, {"LANG", "en_US.UTF-8"}}, "zh-CN"},
           {{{"LANGUAGE", ":fr_FR"}}, "fr-FR"},
           {{{"LANGUAGE", ""}, {"LC_ALL", "fr_FR.UTF-8"}, {"LANG", "zh_TW.UTF-8"}}, "fr-FR"},
           {{{"LC_MESSAGES", "zh_TW.Big5@radical"}, {"LANG", "en_GB.UTF-8"}}, "zh-TW"},
           {{{"LANG", "sr_RS@latin"}}, "sr-RS"},
           {{{"LANG", "de"}}, "de"},
           {{{"LC_ALL", "C"}, {"LANG", "zh_TW.UTF-8"}}, std::nullopt},
           {{{"LANG", "C.UTF-8"}}, std::nullopt},
           {{{"LANG", "POSIX"}}, std::nullopt},
           {{}, std::nullopt},
       }) {
    const auto found = locale_from_environment([&](const char* name) -> const char* {
      const auto it = c.env.find(name);
      // Unset gives a null pointer, set but empty gives "", so the cases can tell the two apart.
      return it == c.env.end() ? nullptr : it->second.c_str();
    });
    EXPECT_EQ(found, c.tag) << (c.env.empty() ? "<empty>" : c.env.begin()->second);
  }
}

// Index 3 is the answer for whatever is not recognised, no locale included. Matching respects
// case, so "ZH-TW" gives 3 while "zh-TW" gives 2.
TEST(Locale, UiIndexFollowsTheSystemLocale) {
  struct Case {
    std::optional<std::string> locale;
    int index;
  };
  for (const auto& c : std::vector<Case>{{"zh", 0},         {"zh-CN", 0},      {"zh-SG", 0},      {"zh-Hans-CN", 0},
                                         {"zh-MO", 0},      {"zh-HK", 1},      {"zh-Hant-HK", 1}, {"zh-TW", 2},
                                         {"zh-Hant-TW", 2}, {"ZH-TW", 3},      {"en-US", 3},      {"fr-FR", 3},
                                         {"z", 3},          {"", 3},           {std::nullopt, 3}, {"zhHK", 1}}) {
    EXPECT_EQ(ui_locale_index(c.locale), c.index) << c.locale.value_or("<none>");
  }
}

// A key that no table holds comes back as its own text.
TEST(Locale, TextsComeFromTheTableOfTheLocaleWithFallbacks) {
  struct Case {
    std::string locale;
    std::string key;
    std::string text;
  };
  for (const auto& c : std::vector<Case>{
           {"zh-HK", "mode_rule", "智能分流"},
           {"zh-TW", "mode_rule", "智慧分流"},
           {"zh-TW", "server_list", "伺服器列表"},
           {"zh", "server_list_delay_testing", "测速中…"},
           {"en", "server_list_lock", "(Locked)"},
           {"en", "quit", "Quit"},
           {"zh-Hant-HK", "open_window", "打开面板"},  // cut to "zh-Hant", then "zh"
           {"zh-TW-x-x", "mode_rule", "智慧分流"},    // "-x" endings dropped after the cut
           {"zh-x-private", "quit", "退出"},
           {"fr-FR", "auto_launch", "Auto Launch"},   // no French table: English
           {"zh", "no_such_key", "no_such_key"},
       }) {
    EXPECT_EQ(translate_in(c.locale, c.key), c.text) << c.locale << " " << c.key;
  }
}

TEST(Locale, PlaceholdersAreFilledOnlyFromGivenArguments) {
  EXPECT_EQ(translate_in("en", "traffic", {{"up", "1.2 KB"}, {"down", "3 MB"}}), "Upload: 1.2 KB/s Download: 3 MB/s");
  EXPECT_EQ(translate_in("zh-TW", "traffic", {{"down", "3 MB"}, {"up", "0 B"}}), "上傳0 B/s 下載3 MB/s");
  EXPECT_EQ(translate_in("en", "traffic", {{"up", "1 B"}}), "Upload: 1 B/s Download: %{down}/s");
  // The unknown key serves as the template. Filled text is not scanned again: a becomes "%{b}" and
  // stays so, and x never appears. The unclosed "%{b" is kept as it is.
  EXPECT_EQ(translate_in("en", "%{a}%{%{a}} %{b", {{"a", "%{b}"}, {"b", "x"}}), "%{b}%{%{b}} %{b");
}

TEST(Locale, StartUpPicksTheLanguageOnceFromTheEnvironment) {
  support::ScopedEnv env;
  // These outrank LANG, so a value left over from the machine would decide the result.
  env.set("LANGUAGE", std::nullopt).set("LC_ALL", std::nullopt).set("LC_MESSAGES", std::nullopt);
  env.set("LANG", "zh_HK.UTF-8");
  EXPECT_EQ(current_locale(), "en");
  apply_system_locale();
  EXPECT_EQ(stored_system_locale(), "zh-HK");
  EXPECT_EQ(current_locale(), "zh-HK");
  EXPECT_EQ(translate("mode_rule"), "智能分流");

  // The locale can be stored once; the refused call leaves zh-HK in place, so the index below is 1
  // and not the 3 of fr-FR.
  EXPECT_EQ(store_system_locale("fr-FR").error(), "the system locale is already stored");
  EXPECT_EQ(ui_locale_index(), 1);
}

}  // namespace
}  // namespace app::utils::locale
