// The XDG auto-start entry: the executable path quoted by the desktop-entry
// rules, the file written whole and removed again.
#include "platform/autostart.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace app::platform {
namespace {

using support::read_file;

namespace fs = std::filesystem;

// Two layers of escaping add up. Inside the quotes, a quote, backtick, dollar sign or backslash
// gets a backslash, and then the file format doubles each backslash: $ becomes \$ and then \\$,
// and a single backslash ends up as four. A percent sign is doubled instead, because it introduces
// field codes in Exec. Other characters, such as spaces and semicolons, stand as they are within
// the quotes.
TEST(Autostart, ExecProgramIsQuotedByTheDesktopEntryRules) {
  struct Case {
    std::string path;
    std::string exec;  // as it stands in the file
  };
  for (const auto& c : std::vector<Case>{
           {"/usr/bin/morvane", R"("/usr/bin/morvane")"},
           {"/opt/My App/morvane", R"("/opt/My App/morvane")"},
           {R"(/opt/say "hi"/morvane)", R"("/opt/say \\"hi\\"/morvane")"},
           {"/opt/$HOME/morvane", R"("/opt/\\$HOME/morvane")"},
           {"/opt/`id`/morvane", R"("/opt/\\`id\\`/morvane")"},
           {R"(/opt/back\slash/morvane)", R"("/opt/back\\\\slash/morvane")"},
           {"/opt/100%/morvane", R"("/opt/100%%/morvane")"},
           {"/opt/a;b&c|d'e(f)~#*?<>/morvane", R"("/opt/a;b&c|d'e(f)~#*?<>/morvane")"},
           {"/opt/Ünïcødé/morvane", R"("/opt/Ünïcødé/morvane")"},
       }) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(desktop_exec_program(c.path), c.exec);
  }
}

// A line break in the path would end the Exec line and start a second key, so control characters
// are refused rather than escaped. A bare program name is refused as well as an empty path.
TEST(Autostart, PathsThatCannotBeWrittenSafelyAreRefused) {
  struct Case {
    std::string path;
    std::string error;
  };
  for (const auto& c : std::vector<Case>{
           {"", "the executable path is not absolute"},
           {"morvane", "the executable path is not absolute"},
           {"/opt/a\nExec=/bin/evil/morvane", "the executable path holds a control character"},
           {"/opt/tab\there/morvane", "the executable path holds a control character"},
           {"/opt/del\x7f/morvane", "the executable path holds a control character"},
           {"/opt/\xff/morvane", "the executable path is not UTF-8"},
       }) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(desktop_exec_program(c.path), std::unexpected(c.error));
  }
}

TEST(Autostart, EnableWritesTheEntryWholeAndDisableRemovesIt) {
  support::TempDir dir;
  // Neither of these two folder levels exists yet, so enable has to create them.
  const auto folder = dir.path() / "config" / "autostart";
  XdgAutoStart auto_start(folder);
  const AutoLaunchEntry entry{.name = "morvane", .path = "/opt/Morvane Client/morvane"};

  ASSERT_TRUE(auto_start.enable(entry));
  EXPECT_EQ(read_file(folder / "morvane.desktop"),
            "[Desktop Entry]\nType=Application\nName=morvane\nExec=\"/opt/Morvane Client/morvane\"\n"
            "Terminal=false\nX-GNOME-Autostart-enabled=true\n");
  // A rewrite replaces the file and leaves no temporary file behind.
  ASSERT_TRUE(auto_start.enable({.name = "morvane", .path = "/usr/bin/morvane"}));
  // Only the changed line is looked for, as the whole text was compared above.
  EXPECT_NE(read_file(folder / "morvane.desktop").find("Exec=\"/usr/bin/morvane\"\n"), std::string::npos);
  // Counts the folder's entries; 1 means that the desktop file is alone there.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);

  ASSERT_TRUE(auto_start.disable(entry));
  EXPECT_FALSE(fs::exists(folder / "morvane.desktop"));
  // Already gone is what disabling asks for.
  EXPECT_TRUE(auto_start.disable(entry));
}

// An unusable icon only drops its line; the entry is still made, because auto-start works without
// one. Accepted are absolute paths and plain theme names. A backslash is doubled just once here,
// to two, since the icon is not quoted the way Exec is.
TEST(Autostart, TheEntryNamesTheApplicationIconWhenItIsAUsablePathOrThemeName) {
  struct Case {
    std::string icon;
    std::string line;
  };
  for (const auto& c :
       std::vector<Case>{{"/opt/Morvane Client/icons/icon.png", "Icon=/opt/Morvane Client/icons/icon.png\n"},
                         {"/opt/back\\slash/icon.png", "Icon=/opt/back\\\\slash/icon.png\n"},
                         {"", ""},
                         {"icons/icon.png", ""},
                         {"/opt/line\nbreak/icon.png", ""},
                         {"/opt/\xff/icon.png", ""},
                         {"morvane", "Icon=morvane\n"},
                         {"morvane-2_x.y", "Icon=morvane-2_x.y\n"},
                         {"mor vane", ""},
                         {"../icon", ""}}) {
    SCOPED_TRACE(c.icon);
    // With no title given, the Name line falls back to the entry's name.
    const auto text = autostart_desktop_entry({.name = "morvane", .path = "/usr/bin/morvane", .icon = c.icon});
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "[Desktop Entry]\nType=Application\nName=morvane\nExec=\"/usr/bin/morvane\"\n" + c.line +
                         "Terminal=false\nX-GNOME-Autostart-enabled=true\n");
  }
}

// A usable title replaces the name in the Name line. A title with a line break falls back to the
// name, and such a window class loses its line, so neither can add keys like "X=1" to the file.
TEST(Autostart, TheEntryShowsTheTitleAndNamesTheWindowClass) {
  struct Case {
    std::string title;
    std::string window_class;
    std::string lines;
  };
  for (const auto& c : std::vector<Case>{
           {"Morvane", "Morvane", "Name=Morvane\nExec=\"/usr/bin/morvane\"\nStartupWMClass=Morvane\n"},
           {"", "", "Name=morvane\nExec=\"/usr/bin/morvane\"\n"},
           {"Line\nBreak", "Class\nX=1", "Name=morvane\nExec=\"/usr/bin/morvane\"\n"},
       }) {
    SCOPED_TRACE(c.title);
    const auto text = autostart_desktop_entry(
        {.name = "morvane", .path = "/usr/bin/morvane", .title = c.title, .window_class = c.window_class});
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "[Desktop Entry]\nType=Application\n" + c.lines + "Terminal=false\nX-GNOME-Autostart-enabled=true\n");
  }
}

TEST(Autostart, EntryNamesThatLeaveTheFolderAreRefused) {
  support::TempDir dir;
  XdgAutoStart auto_start(dir.path());
  // The name becomes part of the file name, so one with a slash or made of dots could point
  // outside the folder, and a line break would also spoil the Name line.
  for (const std::string name : {"", ".", "..", "../morvane", "a/b", "line\nbreak"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(auto_start.enable({.name = name, .path = "/usr/bin/morvane"}),
              std::unexpected(std::string("the auto-start entry has no usable name")));
  }
  // The refusal has to come before anything is written, so the folder is still empty.
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(Autostart, FailuresOfTheFileSystemAreReported) {
  support::TempDir dir;
  // The folder's place is taken by a file.
  std::ofstream(dir.path() / "autostart") << "x";
  XdgAutoStart auto_start(dir.path() / "autostart");
  const AutoLaunchEntry entry{.name = "morvane", .path = "/usr/bin/morvane"};
  EXPECT_FALSE(auto_start.enable(entry));
  // A missing file counts as disabled, but here the folder itself is a plain file, and that
  // different error must reach the caller.
  EXPECT_EQ(auto_start.disable(entry), std::unexpected(std::string("Not a directory")));
}

}  // namespace
}  // namespace app::platform
