/*
 * Checks how the application's folders follow from HOME and the XDG base variables, which of them
 * are created, and how paths become text or gain a suffix. The FreshHome tests resolve against a
 * temporary home and compare the result with what is on disk. resolve_paths can be repeated, while
 * init_paths fills a process-wide store once, which Path::global reads. The last two tests are
 * plain tables of paths and touch no folders.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "utils/path.h"

namespace app::utils::path {
namespace {

using support::ScopedEnv;
using support::TempDir;

// Returns 0 when stat fails, so a missing folder can't pass a comparison with 0700. The mask drops
// the file type, turning a private directory's 040700 into 0700, but keeps set-id and sticky bits
// visible.
unsigned mode_of(const fs::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return 0;
  return status.st_mode & 07777U;
}

// A temporary HOME with no XDG base variables, as on a first start.
class FreshHome : public ::testing::Test {
 protected:
  FreshHome() {
    env_.set("HOME", home_.path().string()).set("XDG_DATA_HOME", std::nullopt).set("XDG_CACHE_HOME", std::nullopt);
  }
  fs::path data_base() const { return home_.path() / ".local/share/com.mrvn.clash"; }

  // Declared before env_, so it is destroyed after it, and the folder outlives the object that set
  // HOME to it.
  TempDir home_;
  ScopedEnv env_;
};

TEST_F(FreshHome, FirstStartCreatesThePrivateFoldersAndJoinsEveryPath) {
  const auto paths = resolve_paths(XdgPathResolver{});
  ASSERT_TRUE(paths) << paths.error();
  const fs::path data = data_base() / "data";
  // Assets are expected beside the running program, here the test binary itself, and not under
  // HOME.
  const fs::path resource = fs::read_symlink("/proc/self/exe").parent_path();

  struct Case {
    const char* field;
    fs::path actual;
    fs::path expected;
  };
  for (const auto& c : std::vector<Case>{
           {"cache_dir", paths->cache_dir, home_.path() / ".cache/com.mrvn.clash/cache"},
           {"data_dir", paths->data_dir, data},
           {"assets_dir", paths->assets_dir, resource / "_up_/assets"},
           {"temp_dir", paths->temp_dir, data / "app/temp"},
           {"download_dir", paths->download_dir, data / "app/download"},
           {"install_dir", paths->install_dir, data / "app/install"},
           {"log_dir", paths->log_dir, data / "log"},
           {"setting_path", paths->setting_path, data / "setting.yaml"},
           {"clash_dir", paths->clash_dir, data / "clash"},
           {"clash_config_path", paths->clash_config_path, data / "clash/config.yaml"},
           {"clash_pid_path", paths->clash_pid_path, data / "clash.pid"},
           {"clash_extra_dir", paths->clash_extra_dir, data / "clashExtra"},
           {"clash_extra_config_path", paths->clash_extra_config_path, data / "clashExtra/config.yaml"},
           {"clash_extra_pid_path", paths->clash_extra_pid_path, data / "clash_extra.pid"},
       }) {
    EXPECT_EQ(c.actual, c.expected) << c.field;
  }

  // Every folder the program made is private, parents included; the others
  // come into being only when some other part creates them.
  for (const fs::path& dir : {home_.path() / ".local", home_.path() / ".local/share", data_base(), data, data / "app",
                              data / "app/temp", data / "app/download", data / "log", data / "clash",
                              data / "clashExtra"}) {
    EXPECT_TRUE(fs::is_directory(dir)) << dir;
    EXPECT_EQ(mode_of(dir), 0700U) << dir;
  }
  EXPECT_FALSE(fs::exists(paths->install_dir));
  EXPECT_FALSE(fs::exists(paths->cache_dir));
  EXPECT_FALSE(fs::exists(paths->clash_pid_path));

  // A second start with everything present succeeds and finds the same paths.
  std::ofstream(paths->log_dir / "kept.log") << "x";
  const auto again = resolve_paths(XdgPathResolver{});
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(again->clash_extra_dir, paths->clash_extra_dir);
  // The marker survives only if existing folders are kept rather than recreated.
  EXPECT_TRUE(fs::exists(paths->log_dir / "kept.log"));
}

TEST_F(FreshHome, BaseVariablesCountOnlyWhenAbsolute) {
  struct Case {
    std::optional<std::string> data_home;
    std::optional<std::string> cache_home;
    fs::path data_dir;
    fs::path cache_dir;
  };
  const fs::path xdg = home_.path() / "xdg";
  // Absolute values replace the default bases, and com.mrvn.clash is still appended to them. The
  // relative one is ignored, so data goes back to .local/share under HOME.
  for (const auto& c : std::vector<Case>{
           {(xdg / "data").string(), (xdg / "cache").string(), xdg / "data/com.mrvn.clash/data",
            xdg / "cache/com.mrvn.clash/cache"},
           {"relative/data", "", data_base() / "data", home_.path() / ".cache/com.mrvn.clash/cache"},
       }) {
    SCOPED_TRACE(c.data_home.value_or("<unset>"));
    ScopedEnv env;
    env.set("XDG_DATA_HOME", c.data_home).set("XDG_CACHE_HOME", c.cache_home);
    const auto paths = resolve_paths(XdgPathResolver{});
    ASSERT_TRUE(paths) << paths.error();
    EXPECT_EQ(paths->data_dir, c.data_dir);
    EXPECT_EQ(paths->cache_dir, c.cache_dir);
    EXPECT_TRUE(fs::is_directory(c.data_dir / "log"));
  }
}

TEST_F(FreshHome, AFolderThatCannotBeCreatedFailsNamingIt) {
  // A file where the log folder belongs.
  fs::create_directories(data_base() / "data");
  // The parent folders already exist, so it is the log folder itself that fails, and the message
  // must name that one.
  std::ofstream(data_base() / "data/log") << "not a folder";
  const auto paths = resolve_paths(XdgPathResolver{});
  ASSERT_FALSE(paths);
  EXPECT_EQ(paths.error(), "failed to create directory \"" + (data_base() / "data/log").string() + "\": Not a directory");

  // A parent without write access: the failure names both.
  ScopedEnv env;
  env.set("XDG_DATA_HOME", (home_.path() / "locked").string());
  fs::create_directory(home_.path() / "locked");
  // Read and execute without write: the folder can be entered, but nothing can be created in it.
  fs::permissions(home_.path() / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  if (::geteuid() != 0) {  // root writes anywhere
    const auto denied = resolve_paths(XdgPathResolver{});
    ASSERT_FALSE(denied);
    // The folder to create lies deeper, but com.mrvn.clash is the first level missing under
    // locked, so the failure is pinned to it.
    EXPECT_NE(denied.error().find("Permission denied (at \"" + (home_.path() / "locked/com.mrvn.clash").string()),
              std::string::npos)
        << denied.error();
  }
}

// The store lasts as long as the process, so no other test in this binary may call init_paths
// before this one: the first call here would then be refused.
TEST_F(FreshHome, InitPathsStoresOnceAndRefusesASecondStore) {
  ASSERT_TRUE(init_paths(XdgPathResolver{}));
  EXPECT_EQ(Path::global().log_dir, data_base() / "data/log");
  ScopedEnv env;
  // A different base tells the two calls apart: had the second replaced the store, log_dir would
  // lie under other.
  env.set("XDG_DATA_HOME", (home_.path() / "other").string());
  const auto second = init_paths(XdgPathResolver{});
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), "the application paths are already set");
  EXPECT_EQ(Path::global().log_dir, data_base() / "data/log");
}

TEST(PathText, ValidTextPassesAndOtherBytesFailWithTheQuotedForm) {
  struct Case {
    std::string path;
    std::optional<std::string> text;
    std::string error;
  };
  for (const auto& c : std::vector<Case>{
           {"/home/user/.local/share", "/home/user/.local/share", ""},
           {"/home/Zoë/数据/x.yaml", "/home/Zoë/数据/x.yaml", ""},
           {"/home/a\xff" "b", std::nullopt, R"(failed to get path from "/home/a\xffb")"},
           {"/q\"\\\n\x01/\xc3", std::nullopt, R"(failed to get path from "/q\"\\\n\u{1}/\xc3")"},
           {"/surrogate/\xed\xa0\x80", std::nullopt, R"(failed to get path from "/surrogate/\xed\xa0\x80")"},
       }) {
    SCOPED_TRACE(c.path);
    const auto text = path_to_text(c.path);
    if (c.text) {
      ASSERT_TRUE(text) << text.error();
      EXPECT_EQ(*text, *c.text);
    } else {
      ASSERT_FALSE(text);
      EXPECT_EQ(text.error(), c.error);
    }
  }
}

TEST(AppendExtension, AddsToTheWholeFileName) {
  struct Case {
    fs::path path;
    bool changed;
    fs::path result;
  };
  // The suffix is added after an existing extension, not in its place: config.yaml becomes
  // config.yaml.tmp, so it can't collide with the config.tmp made from plain config. A path ending
  // in a slash or in .. has no file name to extend, so it stays as it is and the result is false.
  for (const auto& c : std::vector<Case>{
           {"/data/clash/config.yaml", true, "/data/clash/config.yaml.tmp"},
           {"/data/clash/config", true, "/data/clash/config.tmp"},
           {"/data/.hidden", true, "/data/.hidden.tmp"},
           {"archive.tar.gz", true, "archive.tar.gz.tmp"},
           {"/data/clash/", false, "/data/clash/"},
           {"/data/..", false, "/data/.."},
           {"", false, ""},
       }) {
    SCOPED_TRACE(c.path.string());
    // The call edits its argument in place, so it works on a copy of the const table row.
    fs::path path = c.path;
    EXPECT_EQ(append_extension(path, "tmp"), c.changed);
    EXPECT_EQ(path, c.result);
  }
}

}  // namespace
}  // namespace app::utils::path
