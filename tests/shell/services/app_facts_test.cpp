// The facts the page asks for: fixed names, and the desktop folder as the
// user's XDG user-dirs file names it.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "records/json.h"
#include "shell/services/app_facts.h"
#include "shell/services/asset_protocol.h"
#include "support/temp_dir.h"

namespace app::shell::services {
namespace {

namespace fs = std::filesystem;

TEST(AppFacts, DesktopFolderFollowsTheUserDirsFile) {
  struct Case {
    std::string file;  // user-dirs.dirs content; "-" for no file
    std::string desktop;
  };
  // A commented line and other keys are passed over, and blanks around an entry are ignored. An
  // unquoted relative value counts as no entry and falls back to Desktop under HOME, just as a
  // missing file does.
  const std::vector<Case> cases{
      {"-", "/home/u/Desktop"},
      {"XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n", "/home/u/Schreibtisch"},
      {"# XDG_DESKTOP_DIR=\"$HOME/old\"\nXDG_DOWNLOAD_DIR=\"$HOME/dl\"\n  XDG_DESKTOP_DIR=\"/srv/desk\"  \n", "/srv/desk"},
      {"XDG_DESKTOP_DIR=\"$HOME\"\n", "/home/u"},
      {"XDG_DESKTOP_DIR=relative/path\n", "/home/u/Desktop"},
      {"XDG_DESKTOP_DIR=\"$HOME/My \\\"Desk\\\"\"\n", "/home/u/My \"Desk\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    support::TempDir config;
    if (c.file != "-") std::ofstream(config.path() / "user-dirs.dirs") << c.file;
    std::map<std::string, std::string> env{{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", config.path().string()}};
    // Answers like getenv, with null for an unset name. The pointers lead into env, which must
    // stay unchanged while desktop_dir uses them.
    const auto lookup = [&env](const char* name) -> const char* {
      const auto found = env.find(name);
      return found == env.end() ? nullptr : found->second.c_str();
    };
    EXPECT_EQ(desktop_dir(lookup), fs::path(c.desktop));
  }
}

TEST(AppFacts, EachFactIsItsOwnCommand) {
  CommandTable table;
  add_app_facts_commands(table, {"Morvane", "2.3.3", "Linux", std::nullopt, "/home/u/Desktop"});
  const std::vector<std::pair<std::string, std::string>> expected{{"app|name", "\"Morvane\""},
                                                                  {"app|version", "\"2.3.3\""},
                                                                  {"os|type", "\"Linux\""},
                                                                  {"os|locale", "null"},
                                                                  {"path|desktop_dir", "\"/home/u/Desktop\""}};
  for (const auto& [command, json] : expected) {
    // Stays in place if the command does not reply before run returns, so a missing or late answer
    // fails the comparison.
    std::string got = "<no answer>";
    table.run(command, JsonValue::Object{}, Reply([&got](CommandResult r) { got = r ? records::to_json(*r) : r.error(); }));
    EXPECT_EQ(got, json) << command;
  }
  // The real facts: this build's version and the locale as a language tag.
  const auto facts = current_app_facts();
  EXPECT_EQ(facts.name, "Morvane");
  EXPECT_EQ(facts.version, "2.3.3");
  EXPECT_EQ(facts.os_type, "Linux");
}

// Files outside the data folder really exist here, so their refusal comes from the scope and not
// from a failed lookup.
TEST(AssetProtocol, ServesOnlyFilesBelowTheDataFolder) {
  support::TempDir temp;
  const fs::path data = temp.path() / "data";
  fs::create_directories(data / "image");
  std::ofstream(data / "image" / "qr.png") << "png";
  std::ofstream(temp.path() / "other.png") << "png";
  // The link's own path is below the data folder while its target is not, so comparing the path as
  // written would let it through.
  fs::create_symlink(temp.path() / "other.png", data / "image" / "link.png");
  const auto scope = asset_scope(data);
  struct Case {
    std::string host;
    std::string path;
    bool served;
  };
  const std::string root = temp.path().string();
  // A request path is a slash followed by the full file path, so an absolute root such as /tmp/t
  // gives "//tmp/t/data/image/qr.png". The ".." case climbs from data/image to other.png beside
  // data. A folder, a missing file and an empty path are refused even with the right host.
  for (const auto& c : std::vector<Case>{{"localhost", "/" + root + "/data/image/qr.png", true},
                                         {"elsewhere", "/" + root + "/data/image/qr.png", false},
                                         {"localhost", "/" + root + "/other.png", false},
                                         {"localhost", "/" + root + "/data/image/link.png", false},
                                         {"localhost", "/" + root + "/data/image/../../other.png", false},
                                         {"localhost", "/" + root + "/data/image", false},
                                         {"localhost", "/" + root + "/data/image/none.png", false},
                                         {"localhost", "", false}}) {
    SCOPED_TRACE(c.host + " " + c.path);
    EXPECT_EQ(asset_file(scope, c.host, c.path).has_value(), c.served);
  }
}

}  // namespace
}  // namespace app::shell::services
