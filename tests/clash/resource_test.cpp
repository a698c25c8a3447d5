/*
 * Runs the copying of the cores' data files on real folders under a temporary directory and
 * compares the files and log lines that come out. An Install builds a source folder and two homes,
 * its run() hands all three to init_resources, and a log capture opened before the run under test
 * keeps what was copied or skipped, in order. The last test goes the other way in: it sets the
 * process-wide paths first, lets init_resources find its folders there, and then looks at how both
 * cores would be launched.
 */
#include "clash/resource.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "clash/fake_core.h"
#include "clash/core_launch.h"
#include "support/log_capture.h"
#include "utils/path.h"

namespace app::clash {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using support::read_file;
using support::write_file;

// An installation's resource folder and the two cores' (existing) home folders.
struct Install {
  // Sets the modification times last, because creating index.html inside ui moves that folder's
  // time to now. All four items end up exactly 24 hours old, so a case can make one newer or older
  // by a whole hour.
  Install() {
    fs::create_directories(resources / "ui");
    fs::create_directories(home);
    fs::create_directories(extra_home);
    for (const auto* name : {"Country.mmdb", "geoip.dat", "geosite.dat", "wintun.dll"}) {
      write_file(resources / name, std::string("shipped ") + name);
    }
    // Rights other than a new file's, to see them kept.
    fs::permissions(resources / "geoip.dat", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    write_file(resources / "ui" / "index.html", "dashboard");
    for (const auto* name : {"Country.mmdb", "geoip.dat", "geosite.dat", "ui"}) fs::last_write_time(resources / name, shipped);
  }
  std::expected<void, std::string> run() { return init_resources(resources, home, extra_home); }

  // Has to stay the first member: the paths below are initialised from it, in order of
  // declaration.
  support::TempDir dir;
  fs::path resources = dir.path() / "assets" / "clash";
  fs::path home = dir.path() / "clash";
  fs::path extra_home = dir.path() / "clashExtra";
  // A day back, so that anything a test writes without setting a time is clearly newer.
  fs::file_time_type shipped = fs::file_time_type::clock::now() - 24h;
};

// The lines of a first start: three files and the ui folder for the main home, then the same three
// files for the extra home, seven in all.
std::vector<std::string> copied_all() {
  return {"info resources copied 'Country.mmdb'", "info resources copied 'geoip.dat'",
          "info resources copied 'geosite.dat'",  "info resources dir copied 'ui'",
          "info resources copied 'Country.mmdb'", "info resources copied 'geoip.dat'",
          "info resources copied 'geosite.dat'"};
}

// Gives the same seven places with a skip line in each, except where the item is the one named. A
// file turns up once for each home, so "geoip.dat" puts copy lines second and sixth.
std::vector<std::string> skipped_all_but(const std::string& copied) {
  std::vector<std::string> lines;
  for (const auto* name : {"Country.mmdb", "geoip.dat", "geosite.dat", "ui", "Country.mmdb", "geoip.dat", "geosite.dat"}) {
    lines.push_back(name == copied ? "info resources copied '" + copied + "'"
                                   : "info skipping resource copy '" + std::string(name) + "'");
  }
  return lines;
}

TEST(Resource, CopiesWhatIsMissingOrOlder) {
  struct Case {
    const char* name;
    bool earlier_start;                   // a start has copied everything before
    std::function<void(Install&)> change;  // what happened since
    std::vector<std::string> log;
    std::function<void(Install&)> check;
  };
  const std::vector<Case> cases{
      {"first start", false, [](Install&) {}, copied_all(),
       [](Install& i) {
         for (const auto& home : {i.home, i.extra_home}) {
           EXPECT_EQ(read_file(home / "geoip.dat"), "shipped geoip.dat");
           EXPECT_EQ(fs::last_write_time(home / "geoip.dat"), i.shipped);  // keeps the source's time
           // The constructor gave geoip.dat rights a new file would not normally get, so equality
           // here means they were carried over.
           EXPECT_EQ(fs::status(home / "geoip.dat").permissions(), fs::status(i.resources / "geoip.dat").permissions());
           EXPECT_FALSE(fs::exists(home / ".geoip.dat.copying"));
         }
         EXPECT_EQ(read_file(i.home / "ui" / "index.html"), "dashboard");
         EXPECT_FALSE(fs::exists(i.home / "wintun.dll"));
         EXPECT_FALSE(fs::exists(i.extra_home / "ui"));
       }},
      {"second start", true, [](Install&) {}, skipped_all_but(""), [](Install&) {}},
      {"newer source", true,
       [](Install& i) {
         write_file(i.resources / "geoip.dat", "update");
         // The copies kept the time of shipped, so the source is now newer than both by exactly
         // one hour, and both homes take the update.
         fs::last_write_time(i.resources / "geoip.dat", i.shipped + 1h);
       },
       skipped_all_but("geoip.dat"),
       [](Install& i) {
         EXPECT_EQ(read_file(i.home / "geoip.dat"), "update");
         EXPECT_EQ(read_file(i.extra_home / "geoip.dat"), "update");
       }},
      {"newer destination", true,
       [](Install& i) {
         // Only the main home's copy is edited. The extra home's copy still has the same time as
         // its source, so this case shows that an equal time leads to a skip just as a newer one
         // does.
         write_file(i.home / "geoip.dat", "edited");
         fs::last_write_time(i.home / "geoip.dat", i.shipped + 1h);
       },
       skipped_all_but(""), [](Install& i) { EXPECT_EQ(read_file(i.home / "geoip.dat"), "edited"); }},
      {"change inside the folder only", true,
       [](Install& i) {
         write_file(i.resources / "ui" / "index.html", "new dashboard");
         // Puts the folder's own time back, so that only the file within is newer. The decision
         // looks at the folder's time and not inside it, hence the old page stays in the home.
         fs::last_write_time(i.resources / "ui", i.shipped);
       },
       skipped_all_but(""), [](Install& i) { EXPECT_EQ(read_file(i.home / "ui" / "index.html"), "dashboard"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own folders, so no copy from an earlier case can count as an earlier
    // start.
    Install install;
    if (c.earlier_start) {
      ASSERT_TRUE(install.run().has_value());
    }
    c.change(install);
    // Opened after the earlier start and the change, so that the lines compared come from the run
    // under test alone.
    support::LogCapture log("app::clash::resource");
    const auto result = install.run();
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(log.lines(), c.log);
    c.check(install);
  }
}

TEST(Resource, AMissingItemOrFolderStopsTheStart) {
  Install install;
  fs::remove(install.resources / "geosite.dat");
  support::LogCapture log("app::clash::resource");
  auto result = install.run();
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), (install.resources / "geosite.dat").string() + ": No such file or directory");
  // The items before the missing one are already copied when the run ends, and nothing after it is
  // tried: neither ui nor the extra home has a line.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"info resources copied 'Country.mmdb'",
                                                   "info resources copied 'geoip.dat'"}));

  // With the whole folder gone the error names the folder, not the first file that would be
  // missing from it.
  fs::remove_all(install.resources);
  result = install.run();
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "Clash resource not exist: " + install.resources.string());
}

TEST(Resource, AFailedCopyIsLoggedAndTheRestGoesOn) {
  Install install;
  // A folder where a file should be cannot be replaced by the file.
  fs::create_directories(install.home / "geoip.dat" / "inside");
  // Must follow the creation of "inside", which renews the folder's time. Being an hour older than
  // the source makes the copy be tried at all; a newer folder would be skipped and nothing would
  // fail.
  fs::last_write_time(install.home / "geoip.dat", install.shipped - 1h);
  support::LogCapture log("app::clash::resource");
  ASSERT_TRUE(install.run().has_value());
  const auto lines = log.lines();
  // The failure line takes the place of the copy line for geoip.dat at index 1, so the count stays
  // at seven and the other six items are still handled.
  ASSERT_EQ(lines.size(), 7U);
  EXPECT_THAT(lines[1], ::testing::StartsWith("error failed to copy resources 'geoip.dat', "));
  EXPECT_FALSE(fs::exists(install.home / ".geoip.dat.copying"));
  EXPECT_EQ(read_file(install.extra_home / "geoip.dat"), "shipped geoip.dat");
}

}  // namespace
}  // namespace app::clash

namespace app::clash {
namespace {

// The process-wide folders, rooted in a temporary folder.
class TempResolver final : public utils::path::PathResolver {
 public:
  explicit TempResolver(fs::path root) : root_(std::move(root)) {}
  std::expected<fs::path, std::string> app_data_base() const override { return root_ / "data"; }
  std::expected<fs::path, std::string> app_cache_base() const override { return root_ / "cache"; }
  std::expected<fs::path, std::string> resource_dir() const override { return root_ / "bin"; }

 private:
  fs::path root_;
};

TEST(Resource, StartUpCopiesFromTheInstallationIntoTheCoresHomes) {
  support::TempDir root;
  // Comes before the reads of Path::global() and the call of init_resources() without arguments,
  // as both depend on these folders.
  ASSERT_TRUE(utils::path::init_paths(TempResolver(root.path())).has_value());
  const auto& path = utils::path::Path::global();
  const auto resources = path.assets_dir / "clash";
  fs::create_directories(resources / "ui");
  // Each file holds its own name, so a copy that mixed up two of them would show below.
  for (const auto* name : {"Country.mmdb", "geoip.dat", "geosite.dat"}) write_file(resources / name, name);

  ASSERT_TRUE(init_resources().has_value());
  EXPECT_EQ(read_file(path.clash_dir / "geoip.dat"), "geoip.dat");
  EXPECT_TRUE(fs::is_directory(path.clash_dir / "ui"));
  EXPECT_EQ(read_file(path.clash_extra_dir / "geosite.dat"), "geosite.dat");

  // Both cores are "core" beside our own executable, each with its own pid file.
  EXPECT_EQ(main_core_launch().pid_file, path.clash_pid_path);
  EXPECT_EQ(extra_core_launch().pid_file, path.clash_extra_pid_path);
  // On Linux this link leads to the running program, here the test itself. No core lies beside it,
  // so command() fails, and its error text shows which path was tried.
  const auto self = fs::read_symlink("/proc/self/exe");
  EXPECT_EQ(main_core_launch().command().error(),
            "cannot run the program \"" + (self.parent_path() / "core").string() + "\": No such file or directory");
}

}  // namespace
}  // namespace app::clash
