/*
 * Checks that a settings file is read all or nothing, written in one fixed form, and saved when a
 * value changes. The file tests feed texts to read_setting and load_setting and compare the
 * outcome with the expected values or the defaults. The manager tests then follow a change from
 * memory to disk to the listeners, and often delete the file between steps so that a needless
 * write shows up. Each test or case works in its own temporary directory.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "enhance/setting.h"
#include "support/temp_dir.h"

namespace app::enhance::setting {
namespace {

using support::read_file;
using support::write_file;

using support::TempDir;

// NaN is unequal to itself, so a plain == on coordinates would fail even when the right value was
// loaded.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// The exact text expected for a default Setting. Unset coordinates are written as null, not left
// out.
const std::string defaults_text =
    "system_proxy_bypass: localhost;127.*;192.168.*;<local>\n"
    "enable_auto_launch: false\n"
    "enable_silent_start: false\n"
    "window_position:\n"
    "  x: null\n"
    "  y: null\n";

// The flag goes in as it stands, so a caller can pass quotes or a wrong word. The other values are
// fixed and valid, which leaves the flag to decide whether the text is accepted.
std::string with_flag(const std::string& flag) {
  return "system_proxy_bypass: a;b\nenable_auto_launch: " + flag +
         "\nenable_silent_start: false\nwindow_position:\n  x: 1\n  y: 2\n";
}

// The text follows the colon directly: a value on the same line brings its own leading space, and
// a nested block starts with a line break and indentation.
std::string with_position(const std::string& position) {
  return "system_proxy_bypass: a;b\nenable_auto_launch: true\nenable_silent_start: true\nwindow_position:" + position +
         "\n";
}

// Compares coordinates by what they are, NaN included.
bool same_coordinate_value(const std::optional<double>& a, const std::optional<double>& b) {
  // Two unset coordinates match; one set and one unset do not.
  if (!a || !b) return !a && !b;
  return (std::isnan(*a) && std::isnan(*b)) || *a == *b;
}

// One bad, missing or repeated known key costs the whole file, while unknown keys are skipped with
// whatever is nested below them. The position key must be present but may be empty, and each
// coordinate may be left out. A key in another case counts as unknown, so Enable_silent_start
// neither repeats nor changes the real one.
TEST(SettingsFile, ReadsAllOrNothing) {
  struct Case {
    const char* name;
    std::string text;
    // nullopt: the whole file is refused and the defaults are used.
    std::optional<Setting> setting;
  };
  // Shared by three texts that differ in key order, aliases and number form: 10 and 10.0 load as
  // the same coordinate.
  const Setting custom{"a;b", true, true, {10.0, -20.5}};
  auto flag = [](bool on) { return Setting{"a;b", on, false, {1.0, 2.0}}; };
  // Both flags are true here and false in the defaults. Without that difference, a text refused by
  // mistake would look the same as one accepted with empty coordinates.
  auto position = [](std::optional<double> x, std::optional<double> y) { return Setting{"a;b", true, true, {x, y}}; };
  std::vector<Case> cases{
      {"all four keys", "system_proxy_bypass: a;b\nenable_auto_launch: true\nenable_silent_start: TRUE\n"
                        "window_position:\n  x: 10.0\n  y: -20.5\n",
       custom},
      {"keys in another order, an unknown key with a nested value",
       "window_position: {y: -20.5, x: 10}\nextra:\n  deep: [1, {a: b}]\nenable_silent_start: True\n"
       "enable_auto_launch: true\nsystem_proxy_bypass: a;b\n",
       custom},
      {"aliases are followed", "system_proxy_bypass: a;b\nenable_auto_launch: &on true\nenable_silent_start: *on\n"
                               "window_position:\n  x: 10\n  y: -20.5\n",
       custom},
      {"a bypass list that looks like a number is text",
       "system_proxy_bypass: 123\nenable_auto_launch: false\nenable_silent_start: false\nwindow_position:\n",
       Setting{"123", false, false, {}}},
      {"a repeated key", with_flag("true") + "enable_auto_launch: true\n", std::nullopt},
      {"a key that differs in case", with_flag("true") + "Enable_silent_start: true\n", flag(true)},
      {"a missing key", "system_proxy_bypass: a\nenable_auto_launch: true\nenable_silent_start: true\n", std::nullopt},
      {"two documents", with_flag("true") + "---\n" + with_flag("true"), std::nullopt},
      {"an empty file", "", std::nullopt},
      {"only a comment", "# nothing\n", std::nullopt},
      {"a sequence as root", "- a\n- b\n", std::nullopt},
      {"a scalar as root", "settings\n", std::nullopt},
      {"a syntax error", "system_proxy_bypass: [a\n", std::nullopt},
      {"a list as bypass", "system_proxy_bypass: [a, b]\nenable_auto_launch: true\nenable_silent_start: true\n"
                           "window_position:\n",
       std::nullopt},
      {"no position value", with_position(""), position(std::nullopt, std::nullopt)},
      {"a null position", with_position(" ~"), position(std::nullopt, std::nullopt)},
      {"only x", with_position("\n  x: 10"), position(10.0, std::nullopt)},
      {"null coordinates", with_position("\n  x: null\n  y: ~"), position(std::nullopt, std::nullopt)},
      {"special floats", with_position("\n  x: .nan\n  y: -.inf"), position(nan, -inf)},
      {"an unknown coordinate key", with_position("\n  x: 1\n  z: [deep]\n  y: 2"), position(1.0, 2.0)},
      {"a repeated coordinate", with_position("\n  x: 1\n  x: 2"), std::nullopt},
      {"a quoted number", with_position("\n  x: '10'"), std::nullopt},
      {"a word as coordinate", with_position("\n  x: left"), std::nullopt},
      {"a list as position", with_position(" [1, 2]"), std::nullopt},
  };
  // Three spellings of each boolean are accepted: lower case, capitalised and upper case.
  for (const char* word : {"true", "True", "TRUE"}) cases.push_back({word, with_flag(word), flag(true)});
  for (const char* word : {"false", "False", "FALSE"}) cases.push_back({word, with_flag(word), flag(false)});
  // Quoted booleans, yes, no, on, numbers, mixed case and null are all refused, and the file with
  // them, rather than being turned into a boolean.
  for (const char* word : {"'true'", "\"false\"", "yes", "no", "on", "1", "0", "tRUE", "~", ""})
    cases.push_back({word, with_flag(word), std::nullopt});

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_file(dir.path() / "setting.yaml", c.text);
    const Setting loaded = load_setting(dir.path() / "setting.yaml");
    // A refused text must load exactly like the defaults, without keeping the keys that were
    // readable.
    const Setting expected = c.setting.value_or(Setting{});
    EXPECT_EQ(loaded.system_proxy_bypass, expected.system_proxy_bypass);
    EXPECT_EQ(loaded.enable_auto_launch, expected.enable_auto_launch);
    EXPECT_EQ(loaded.enable_silent_start, expected.enable_silent_start);
    EXPECT_TRUE(same_coordinate_value(loaded.window_position.x, expected.window_position.x));
    EXPECT_TRUE(same_coordinate_value(loaded.window_position.y, expected.window_position.y));
    // load_setting hides a refusal behind the defaults, so read_setting is asked as well whether
    // the text was accepted.
    EXPECT_EQ(read_setting(c.text).has_value(), c.setting.has_value());
    EXPECT_EQ(read_file(dir.path() / "setting.yaml"), c.text) << "loading never writes";
  }
}

TEST(SettingsFile, MissingOrUnreadableFilesGiveTheDefaults) {
  TempDir dir;
  // The byte e9 followed by a line break is not valid UTF-8. It sits in a comment, yet the whole
  // file is refused. The flag is true in this text, so the false found below must come from the
  // defaults.
  write_file(dir.path() / "latin1.yaml", with_flag("true") + "# caf\xe9\n");
  // A directory exists under its name but cannot be read as a file, which is a different failure
  // from a missing path.
  fs::create_directory(dir.path() / "folder.yaml");
  for (const char* name : {"missing.yaml", "latin1.yaml", "folder.yaml"}) {
    const Setting loaded = load_setting(dir.path() / name);
    EXPECT_EQ(loaded.system_proxy_bypass, "localhost;127.*;192.168.*;<local>") << name;
    // 10 + 6 + 10 + 7 characters for the four entries, with the three separators counted in.
    EXPECT_EQ(loaded.system_proxy_bypass.size(), 33U);
    EXPECT_FALSE(loaded.enable_auto_launch);
    EXPECT_FALSE(loaded.window_position.x.has_value());
  }
}

// Whole numbers keep a trailing .0 and large ones are written out without an exponent, so 1e21
// becomes a 1 with 21 zeros and then .0. Each text is read back, which ties the writer to what the
// reader accepts.
TEST(SettingsFile, WritesAllFourKeysAndReadsBack) {
  EXPECT_EQ(write_setting(Setting{}), defaults_text);
  struct Case {
    Setting setting;
    std::string position_lines;
  };
  for (const auto& c : std::vector<Case>{
           {{"a;b", true, false, {120.0, -3.5}}, "  x: 120.0\n  y: -3.5\n"},
           {{"a;b", true, false, {0.1, 1e21}}, "  x: 0.1\n  y: 1000000000000000000000.0\n"},
           {{"a;b", true, false, {nan, inf}}, "  x: .nan\n  y: .inf\n"},
           {{"a;b", true, false, {-inf, std::nullopt}}, "  x: -.inf\n  y: null\n"},
       }) {
    const std::string text = write_setting(c.setting);
    EXPECT_EQ(text, "system_proxy_bypass: a;b\nenable_auto_launch: true\nenable_silent_start: false\n"
                    "window_position:\n" +
                        c.position_lines);
    const auto back = read_setting(text);
    ASSERT_TRUE(back) << back.error();
    EXPECT_TRUE(same_coordinate_value(back->window_position.x, c.setting.window_position.x));
    EXPECT_TRUE(same_coordinate_value(back->window_position.y, c.setting.window_position.y));
  }
  // Texts that YAML would read as something else come back as the same text.
  for (const char* bypass : {"true", "123", "~", "", "null", "a: b", "- x", "#c", "line\nbreak", " padded "}) {
    // Written bare, "a: b" would be a mapping, "#c" a comment and " padded " would lose its
    // spaces, so the writer has to protect such text.
    Setting setting;
    setting.system_proxy_bypass = bypass;
    const auto back = read_setting(write_setting(setting));
    ASSERT_TRUE(back) << bypass << ": " << back.error();
    EXPECT_EQ(back->system_proxy_bypass, bypass);
  }
}

class SettingManagerTest : public ::testing::Test {
 protected:
  fs::path file() const { return dir_.path() / "setting.yaml"; }
  // Lists what lies in the directory besides the settings file, which is how a temporary file left
  // by a save would be found.
  std::vector<fs::path> leftovers() const {
    std::vector<fs::path> others;
    for (const auto& entry : fs::directory_iterator(dir_.path()))
      if (entry.path() != file()) others.push_back(entry.path());
    return others;
  }
  // Made anew for each test along with the fixture, so no settings file exists until a test writes
  // one.
  TempDir dir_;
};

TEST_F(SettingManagerTest, AutoLaunchChangesAreSavedThenAnnounced) {
  SettingManager manager(file());
  std::vector<bool> calls;
  // Kept in a variable so that the same listener can be added twice. Duplicates are not merged,
  // and one change then calls it twice.
  const SettingListener listener = [&](bool on) {
    // A listener may read the settings: no lock is held while it runs.
    EXPECT_EQ(manager.enable_auto_launch(), on);
    EXPECT_TRUE(fs::exists(file())) << "announced only after the save";
    calls.push_back(on);
  };
  ASSERT_TRUE(manager.add_setting_listener(listener));
  ASSERT_TRUE(manager.add_setting_listener(listener));

  // False is already the default, so this counts as no change: it succeeds without a save or an
  // announcement.
  ASSERT_TRUE(manager.set_enable_auto_launch(false));
  EXPECT_FALSE(fs::exists(file())) << "an unchanged value writes nothing";
  EXPECT_TRUE(calls.empty());

  ASSERT_TRUE(manager.set_enable_auto_launch(true));
  EXPECT_EQ(calls, (std::vector<bool>{true, true}));
  EXPECT_EQ(read_file(file()), "system_proxy_bypass: localhost;127.*;192.168.*;<local>\nenable_auto_launch: true\n"
                               "enable_silent_start: false\nwindow_position:\n  x: null\n  y: null\n");
  EXPECT_TRUE(leftovers().empty()) << "no temporary file stays behind";
  // A second manager on the same path has nothing but the file to go by, so this proves that the
  // value reached the disk.
  EXPECT_EQ(SettingManager(file()).enable_auto_launch(), true);
}

TEST_F(SettingManagerTest, AFailedSaveKeepsTheValueAndTellsNoListener) {
  // The parent directory does not exist and is not created by a save, which makes each attempt to
  // write fail.
  SettingManager manager(dir_.path() / "missing" / "setting.yaml");
  int calls = 0;
  ASSERT_TRUE(manager.add_setting_listener([&](bool) { ++calls; }));
  // The new value is taken into memory before the save and is not rolled back when the save fails;
  // the error goes to the caller and the listeners hear nothing.
  const auto saved = manager.set_enable_auto_launch(true);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "No such file or directory");
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(manager.enable_auto_launch(), true);
  EXPECT_EQ(manager.set_window_position({1.0, 2.0}, true).error(), "No such file or directory");
  // Comparison is with the value in memory, not with the file. Repeating a call whose save failed
  // therefore reports success, although the position was never written.
  EXPECT_TRUE(manager.set_window_position({1.0, 2.0}, true)) << "unchanged now: nothing to save";
}

TEST_F(SettingManagerTest, APositionIsWrittenOnlyWhenItChanged) {
  SettingManager manager(file());
  ASSERT_TRUE(manager.set_window_position({120.0, 80.0}, true));
  EXPECT_THAT(read_file(file()), ::testing::HasSubstr("window_position:\n  x: 120.0\n  y: 80.0\n"));

  // Removing the file makes a write visible: it would exist again if the unchanged position were
  // saved.
  fs::remove(file());
  ASSERT_TRUE(manager.set_window_position({120.0, 80.0}, true));
  EXPECT_FALSE(fs::exists(file())) << "the same position is not written again";

  // With false as the second argument the changed position stays in memory, where window_position
  // finds it, and the disk is left alone.
  ASSERT_TRUE(manager.set_window_position({121.0, 80.0}, false));
  EXPECT_FALSE(fs::exists(file())) << "kept without saving";
  EXPECT_EQ(manager.window_position()->x, 121.0);

  // The second pass sets the very same position. Since NaN never equals NaN, it still counts as a
  // change and the file is written again.
  for (int i = 0; i < 2; ++i) {
    fs::remove(file());
    ASSERT_TRUE(manager.set_window_position({nan, 80.0}, true));
    EXPECT_TRUE(fs::exists(file())) << "a NaN coordinate counts as changed every time";
  }
}

TEST_F(SettingManagerTest, ASaveReplacesAHandEditedFileWhole) {
  write_file(file(), "system_proxy_bypass: mine\nenable_auto_launch: false\nenable_silent_start: true\n"
                     "window_position:\n  x: 10\nhand_written: kept until the next save\n");
  SettingManager manager(file());
  EXPECT_EQ(manager.get_system_proxy_bypass(), "mine");
  EXPECT_EQ(manager.enable_silent_start(), true);
  ASSERT_TRUE(manager.set_enable_auto_launch(true));
  // The file is rebuilt from the four known values, so the hand-written key is lost. The
  // coordinate 10 comes back as 10.0, and the absent y is now spelled out as null.
  EXPECT_EQ(read_file(file()), "system_proxy_bypass: mine\nenable_auto_launch: true\nenable_silent_start: true\n"
                               "window_position:\n  x: 10.0\n  y: null\n");
}

TEST_F(SettingManagerTest, AFileWithoutThePositionKeyResetsEveryValue) {
  write_file(file(), "system_proxy_bypass: mine\nenable_auto_launch: true\nenable_silent_start: true\n");
  SettingManager manager(file());
  EXPECT_EQ(manager.get_system_proxy_bypass(), "localhost;127.*;192.168.*;<local>");
  EXPECT_EQ(manager.enable_auto_launch(), false);
  // The reset values are what the next save writes, so changing just the position also replaces
  // the bypass list "mine" and both flags on disk with the defaults.
  ASSERT_TRUE(manager.set_window_position({5.0, 6.0}, true));
  EXPECT_EQ(read_file(file()), "system_proxy_bypass: localhost;127.*;192.168.*;<local>\nenable_auto_launch: false\n"
                               "enable_silent_start: false\nwindow_position:\n  x: 5.0\n  y: 6.0\n");
}

}  // namespace
}  // namespace app::enhance::setting
