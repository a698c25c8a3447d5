// The system proxy and auto-start service against recording doubles: what it
// applies for each core state, how it recovers from failed applications, the
// guard, and how the auto-start entry follows the setting.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/sysopt.h"
#include "support/recording_auto_start.h"
#include "support/recording_system_proxy.h"
#include "support/temp_dir.h"
#include "support/eventually.h"

namespace app::core {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using enhance::setting::SettingManager;
using support::RecordingAutoStart;
using support::RecordingSystemProxy;

// The bypass list expected when the service applies the proxy by itself, from the core listener or
// the guard, rather than through set_sysproxy.
constexpr std::string_view default_bypass = "localhost;127.*;192.168.*;<local>";

using support::eventually;

// Holds the doubles that the service is built on. A test prepares the settings, the core state and
// the doubles first, then calls make, and afterwards reads what the doubles recorded. Replacing a
// double later does not affect a service already made.
class SysoptTest : public ::testing::Test {
 protected:
  // No file exists at this path yet, so a test starts from the default settings, with auto-launch
  // off.
  void SetUp() override { settings = std::make_unique<SettingManager>(dir.path() / "setting.yaml"); }

  // A service over the doubles; the guard period is long unless a test shortens it.
  std::shared_ptr<Sysopt> make(std::chrono::milliseconds guard_period = 1h) {
    // The service gets a plain pointer to the settings, so anything that replaces the manager,
    // such as set_auto_launch_in_file, has to run before make.
    return Sysopt::create({
        .system_proxy = proxy,
        .auto_start = auto_start,
        .settings = settings.get(),
        .core_running = [this]() -> std::expected<bool, std::string> { return core_running.load(); },
        .add_core_listener = [this](clash::CoreStateListener listener) { listeners.push_back(std::move(listener)); },
        .proxy_port =
            [this]() -> std::expected<std::uint16_t, std::string> {
          // Counting the requests lets tests tell whether the port was looked up again or kept
          // from before.
          ++port_requests;
          return std::uint16_t{17890};
        },
        .current_exe = [this]() -> std::expected<fs::path, std::string> { return exe; },
        .guard_period = guard_period,
        .package_command = [this](const fs::path&) { return package_command; },
    });
  }

  void set_auto_launch_in_file(bool enable) {
    enhance::setting::Setting setting;
    setting.enable_auto_launch = enable;
    ASSERT_TRUE(enhance::setting::save_setting(dir.path() / "setting.yaml", setting));
    // A new manager is created after the file is written, so that it starts from the saved value.
    settings = std::make_unique<SettingManager>(dir.path() / "setting.yaml");
  }
  // Reads the file afresh instead of asking the manager, which shows that a change was really
  // saved and not just held in memory.
  bool auto_launch_in_file() const { return enhance::setting::load_setting(dir.path() / "setting.yaml").enable_auto_launch; }

  support::TempDir dir;
  std::unique_ptr<SettingManager> settings;
  std::shared_ptr<RecordingSystemProxy> proxy = std::make_shared<RecordingSystemProxy>();
  std::shared_ptr<RecordingAutoStart> auto_start = std::make_shared<RecordingAutoStart>();
  // Atomic because the guard reads it in the background while a test changes it.
  std::atomic<bool> core_running = false;
  std::atomic<int> port_requests = 0;
  // Gathers the listeners of each service made in a test, so tests that make several clear it in
  // between.
  std::vector<clash::CoreStateListener> listeners;
  // The file stem, morvane, becomes the entry's name, and the icon is looked for in the icons
  // folder beside the executable.
  fs::path exe = "/opt/Morvane Client/morvane";
  // Empty stands for a program that no package installed; the entry then starts the executable
  // itself.
  std::optional<fs::path> package_command;
};

TEST_F(SysoptTest, SetSysproxyBuildsTheSettingOnceAndThenKeepsHostAndPort) {
  auto sysopt = make();
  ASSERT_TRUE(sysopt->set_sysproxy(true, "localhost;10.*"));
  // Switching off replaces the bypass with the empty text given, not with the default list, while
  // host and port come from the first call.
  ASSERT_TRUE(sysopt->set_sysproxy(false, ""));
  const auto plans = proxy->plans();
  ASSERT_EQ(plans.size(), 2U);
  EXPECT_TRUE(plans[0].enable);
  EXPECT_EQ(plans[0].host, "127.0.0.1");
  EXPECT_EQ(plans[0].port, 17890);
  EXPECT_EQ(plans[0].bypass, "localhost;10.*");
  EXPECT_FALSE(plans[1].enable);
  EXPECT_EQ(plans[1].host, "127.0.0.1");
  EXPECT_EQ(plans[1].port, 17890);
  EXPECT_EQ(plans[1].bypass, "");
  // The second call must reuse the port it already has instead of asking for it again.
  EXPECT_EQ(port_requests, 1);
}

TEST_F(SysoptTest, AFailedApplicationLeavesNoSettingAndTheNextOneStartsAfresh) {
  auto sysopt = make();
  ASSERT_TRUE(sysopt->set_sysproxy(true, "a"));
  // Calls count from 1 and "a" was the first, so it is "b" that fails.
  proxy->fail_call(2);
  EXPECT_EQ(sysopt->set_sysproxy(true, "b"), std::unexpected(std::string("system call failed")));
  // The outer value() says the query itself worked; the empty optional inside says that no setting
  // is held, not even the earlier "a".
  EXPECT_EQ(sysopt->cur_sysproxy().value(), std::nullopt);

  ASSERT_TRUE(sysopt->set_sysproxy(true, "c"));
  // A second port request shows that the setting was built from scratch after the failure.
  EXPECT_EQ(port_requests, 2);
  const auto current = sysopt->cur_sysproxy().value();
  ASSERT_TRUE(current);
  EXPECT_EQ(current->host, "127.0.0.1");
  EXPECT_EQ(current->port, 17890);
  EXPECT_EQ(current->bypass, "c");
}

TEST_F(SysoptTest, TheCoreStateListenerFollowsTheCoreNotItsFlag) {
  auto sysopt = make();
  ASSERT_TRUE(sysopt->init());
  ASSERT_EQ(listeners.size(), 1U);
  struct Case {
    bool running;
    bool flag;
  };
  // In the last two cases the flag contradicts the core. With the core running and a flag of
  // false, the proxy must still be switched on.
  for (const auto& c : std::vector<Case>{{true, true}, {false, false}, {true, false}, {false, true}}) {
    SCOPED_TRACE(std::to_string(c.running) + " " + std::to_string(c.flag));
    core_running = c.running;
    listeners[0](c.flag);
    // The last plan is the one this listener call wrote, as the hour-long guard period keeps the
    // guard from adding others meanwhile.
    const auto last = proxy->plans().back();
    EXPECT_EQ(last.enable, c.running);
    EXPECT_EQ(last.bypass, default_bypass);
  }
}

TEST_F(SysoptTest, InitSwitchesALeftoverProxyOffAndGoesOnWhenThatFails) {
  {
    auto sysopt = make();
    ASSERT_TRUE(sysopt->init());
    ASSERT_EQ(proxy->plans().size(), 1U);
    EXPECT_FALSE(proxy->plans()[0].enable);
  }
  // The first service registered its listener in the same vector, and the count below is meant for
  // the second one alone.
  listeners.clear();
  proxy->fail_all(true);
  auto sysopt = make(20ms);
  EXPECT_TRUE(sysopt->init());
  EXPECT_EQ(listeners.size(), 1U);
  // The guard must be running although the first write failed, since its later passes may succeed.
  EXPECT_TRUE(eventually([&] { return sysopt->guard_running(); }));
  ASSERT_TRUE(sysopt->stop_guard());
}

TEST_F(SysoptTest, TheGuardRewritesTheSettingUntilTheExitPathStopsIt) {
  // Set before init, so that the very first write already switches the proxy on; the loop below
  // checks every plan from the start.
  core_running = true;
  auto sysopt = make(20ms);
  ASSERT_TRUE(sysopt->init());
  // Every pass writes again, as another program may have changed the desktop's setting.
  ASSERT_TRUE(eventually([&] { return proxy->plans().size() >= 4; }));
  for (const auto& plan : proxy->plans()) {
    EXPECT_TRUE(plan.enable);
    EXPECT_EQ(plan.bypass, default_bypass);
  }
  // While the core is stopped it keeps writing "off".
  core_running = false;
  const auto before = proxy->plans().size();
  // A pass that had read the old state may still write "on" after the count was taken. The write
  // after it sees the stopped core, so two more writes are awaited before looking at the last.
  ASSERT_TRUE(eventually([&] { return proxy->plans().size() >= before + 2; }));
  EXPECT_FALSE(proxy->plans().back().enable);

  ASSERT_TRUE(sysopt->stop_guard());
  // stop_guard may return while a pass is still under way. Counting before the guard has ended
  // could miss that pass's write and make the comparison below fail.
  ASSERT_TRUE(eventually([&] { return !sysopt->guard_running(); }));
  const auto after_stop = proxy->calls();
  // Five guard periods, time enough for a guard still alive to show itself.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(proxy->calls(), after_stop);
}

TEST_F(SysoptTest, ASecondInitStartsNoSecondGuard) {
  auto sysopt = make(100ms);
  ASSERT_TRUE(sysopt->init());
  ASSERT_TRUE(sysopt->init());
  // Taken after both inits, so their own writes do not count. The limit of 13 leaves room for a
  // few extra writes above the expected ten, yet stays well below the twenty of two guards.
  const auto start = proxy->calls();
  std::this_thread::sleep_for(1000ms);
  // One guard writes about ten times in a second; two would write about twenty.
  EXPECT_LE(proxy->calls() - start, 13);
  ASSERT_TRUE(sysopt->stop_guard());
}

TEST_F(SysoptTest, InitBringsTheEntryInLineWithTheSetting) {
  struct Case {
    bool setting;
    bool stale_entry;
    std::map<std::string, std::string> entries;
  };
  // Off, an existing entry stays: only the toggle removes one.
  for (const auto& c : std::vector<Case>{{true, false, {{"morvane", "/opt/Morvane Client/morvane"}}},
                                         {true, true, {{"morvane", "/opt/Morvane Client/morvane"}}},
                                         {false, true, {{"morvane", "/old/place/morvane"}}},
                                         {false, false, {}}}) {
    SCOPED_TRACE(std::to_string(c.setting) + " " + std::to_string(c.stale_entry));
    // A new double for each case, so no entry is carried over from the one before.
    auto_start = std::make_shared<RecordingAutoStart>();
    // The same name with an outdated path: with the setting on, init must overwrite it rather than
    // add a second entry.
    if (c.stale_entry) auto_start->put("morvane", "/old/place/morvane");
    // Has to come before make, which hands the current manager to the service.
    set_auto_launch_in_file(c.setting);
    auto sysopt = make();
    EXPECT_TRUE(sysopt->init());
    EXPECT_EQ(auto_start->entries(), c.entries);
  }
}

TEST_F(SysoptTest, TheEntryStartsThePackagesCommandWhenThePackageInstalledUs) {
  struct Case {
    std::optional<fs::path> package_command;
    std::string path;
    std::string icon;
  };
  // Without a package command the entry holds the executable's path and the path of its icon file;
  // with one it holds the command and the bare icon name morvane.
  for (const auto& c : std::vector<Case>{{std::nullopt, "/opt/Morvane Client/morvane", "/opt/Morvane Client/icons/icon.png"},
                                         {fs::path("/usr/bin/morvane"), "/usr/bin/morvane", "morvane"}}) {
    SCOPED_TRACE(c.path);
    auto_start = std::make_shared<RecordingAutoStart>();
    package_command = c.package_command;
    set_auto_launch_in_file(true);
    ASSERT_TRUE(make()->init());
    const auto entry = auto_start->last_enabled();
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->name, "morvane");
    EXPECT_EQ(entry->path, c.path);
    EXPECT_EQ(entry->icon, c.icon);
    // The menu entry's name and the window's class: the dock groups the three.
    EXPECT_EQ(entry->title, "Morvane");
    EXPECT_EQ(entry->window_class, "Morvane");
  }
}

// Each case breaks one step of building or writing the entry, and init must return that step's
// error. The setting is on throughout, as init writes no entry otherwise.
TEST_F(SysoptTest, InitReportsAnEntryItCannotBuildOrWrite) {
  struct Case {
    std::string name;
    std::expected<fs::path, std::string> exe;
    bool fail_enable;
    std::string error;
  };
  // "/opt/" ends in a slash and so has no file name to take a stem from. The byte 0xff never
  // occurs in UTF-8: in the file name it spoils the stem, while in the folder name the stem is
  // fine and the whole path is what fails.
  for (const auto& c : std::vector<Case>{
           {"no executable", std::unexpected(std::string("No such file or directory")), false, "No such file or directory"},
           {"no stem", fs::path("/opt/"), false, "failed to get file stem"},
           {"stem not UTF-8", fs::path("/opt/morvane\xff"), false, "failed to get file stem"},
           {"path not UTF-8", fs::path("/opt/\xff/morvane"), false, "failed to get app_path"},
           {"write refused", fs::path("/opt/morvane"), true, "Permission denied"},
       }) {
    SCOPED_TRACE(c.name);
    listeners.clear();
    set_auto_launch_in_file(true);
    auto_start = std::make_shared<RecordingAutoStart>();
    auto_start->fail_enable(c.fail_enable);
    // Built by hand instead of through make, because here the executable lookup itself must be
    // able to fail.
    auto sysopt = Sysopt::create({
        .system_proxy = proxy,
        .auto_start = auto_start,
        .settings = settings.get(),
        .core_running = [] { return std::expected<bool, std::string>(false); },
        .add_core_listener = [this](clash::CoreStateListener listener) { listeners.push_back(std::move(listener)); },
        .proxy_port = [] { return std::expected<std::uint16_t, std::string>(17890); },
        .current_exe = [&c] { return c.exe; },
        .guard_period = 1h,
    });
    EXPECT_EQ(sysopt->init(), std::unexpected(c.error));
    // The guard and the listener come first and are in place whatever followed.
    EXPECT_EQ(listeners.size(), 1U);
    EXPECT_TRUE(eventually([&] { return sysopt->guard_running(); }));
    ASSERT_TRUE(sysopt->stop_guard());

    // A toggle still flips and saves the setting, but has no entry to change.
    auto_start->fail_enable(false);
    // The setting was on, so this toggle turns it off: it reports failure, yet the file must read
    // off afterwards.
    EXPECT_FALSE(sysopt->toggle_auto_launch());
    EXPECT_FALSE(auto_launch_in_file());
    EXPECT_TRUE(auto_start->entries().empty());
  }
}

TEST_F(SysoptTest, ToggleWritesAndRemovesTheEntryAndSavesTheSetting) {
  auto sysopt = make();
  ASSERT_TRUE(sysopt->init());
  // The setting is off by default, so the first toggle switches it on and the second switches it
  // off.
  ASSERT_TRUE(sysopt->toggle_auto_launch());
  EXPECT_TRUE(auto_launch_in_file());
  EXPECT_EQ(auto_start->entries(), (std::map<std::string, std::string>{{"morvane", "/opt/Morvane Client/morvane"}}));
  ASSERT_TRUE(sysopt->toggle_auto_launch());
  EXPECT_FALSE(auto_launch_in_file());
  EXPECT_TRUE(auto_start->entries().empty());
}

TEST_F(SysoptTest, ToggleFailuresLeaveSettingAndEntryConsistent) {
  // Off that cannot remove the entry keeps the setting on: the entry would still start us.
  set_auto_launch_in_file(true);
  auto sysopt = make();
  // With the setting on, init writes the entry that the toggle below then fails to remove.
  ASSERT_TRUE(sysopt->init());
  auto_start->fail_disable(true);
  EXPECT_EQ(sysopt->toggle_auto_launch(), std::unexpected(std::string("Permission denied")));
  // The manager and the file are checked separately, since a failed toggle could leave the two
  // disagreeing.
  EXPECT_TRUE(settings->enable_auto_launch().value());
  EXPECT_TRUE(auto_launch_in_file());
  EXPECT_EQ(auto_start->entries().size(), 1U);

  // On that cannot write the entry (a full disk) keeps the setting off: it says what is in place.
  auto_start->fail_disable(false);
  // Now that removal works, this switches the setting off and clears the entry, which is the
  // starting point for the failing switch to on.
  ASSERT_TRUE(sysopt->toggle_auto_launch());
  auto_start->fail_enable(true);
  EXPECT_EQ(sysopt->toggle_auto_launch(), std::unexpected(std::string("Permission denied")));
  EXPECT_FALSE(settings->enable_auto_launch().value());
  EXPECT_FALSE(auto_launch_in_file());
  EXPECT_TRUE(auto_start->entries().empty());
}

TEST_F(SysoptTest, ToggleWhoseSettingCannotBeSavedLeavesTheEntryAlone) {
  // The folder does not exist, so saving fails, while init still succeeds with the defaults.
  settings = std::make_unique<SettingManager>(dir.path() / "missing-folder" / "setting.yaml");
  auto sysopt = make();
  ASSERT_TRUE(sysopt->init());
  // Comparing the number of changes, not just the entries, also catches an entry that was written
  // and then taken back.
  const auto changes = auto_start->changes();
  EXPECT_FALSE(sysopt->toggle_auto_launch());
  EXPECT_EQ(auto_start->changes(), changes);
}

}  // namespace
}  // namespace app::core
