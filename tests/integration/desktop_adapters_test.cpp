// The real desktop adapters: the GNOME proxy settings follow the stand-in core
// (read back with the gsettings tool from a private key file), and the
// autostart entry passes the desktop-entry validator and parses back to the path.
#include <gio/gio.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "clash/core.h"
#include "core/sysopt.h"
#include "runtime/asio.h"
#include "support/recording_auto_start.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace app::core {
namespace {

namespace fs = std::filesystem;
namespace asio = runtime::asio;

struct CommandResult {
  int status;
  std::string output;
};

// Runs a shell command line made of our own fixed words and temporary paths.
CommandResult run(const std::string& command) {
  // The -1 stays in place when popen fails, so a shell that never started looks different from
  // every real exit code (0 to 255).
  CommandResult result{-1, {}};
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  // A line longer than 511 characters arrives in several pieces; appending them puts it together
  // again.
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) result.output += buffer;
  const int status = ::pclose(pipe);
  // pclose returns a wait status, not an exit code: a tool that exits with 1 gives 256 here, which
  // WEXITSTATUS turns back into 1. A shell ended by a signal has no exit code and is reported as
  // -1.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// The value comes back in GVariant text form, so strings keep their single quotes ('none') while
// numbers are bare. Only the final newline is cut. A failing command is recorded without ending
// the test, and its message is returned as if it were the value.
std::string gsettings(const std::string& schema, const std::string& key) {
  auto result = run("gsettings get " + schema + " " + key);
  EXPECT_EQ(result.status, 0) << result.output;
  if (!result.output.empty() && result.output.back() == '\n') result.output.pop_back();
  return result.output;
}

// Binding to port 0 makes the kernel pick an unused port; the acceptor closes on return, which
// leaves the number for the core to bind.
std::uint16_t free_port() {
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), 0});
  return acceptor.local_endpoint().port();
}

// GSettings aborts the whole process when asked for a schema that is not installed, so the test
// asks here first and fails with a readable message. The default source itself is null when no
// schemas are found. After the unref the pointer is only compared with null.
bool gnome_proxy_schema_installed() {
  auto* source = g_settings_schema_source_get_default();
  auto* schema = source ? g_settings_schema_source_lookup(source, "org.gnome.system.proxy", TRUE) : nullptr;
  if (schema) g_settings_schema_unref(schema);
  return schema != nullptr;
}

TEST(SysoptDesktop, TheGnomeProxyFollowsTheStandinCore) {
  support::TempDir dir;
  support::ScopedEnv env;
  // A private key file instead of the user's dconf database, for us and for the gsettings tool.
  env.set("GSETTINGS_BACKEND", "keyfile").set("XDG_CONFIG_HOME", (dir.path() / "config").string());
  ASSERT_TRUE(gnome_proxy_schema_installed()) << "gsettings-desktop-schemas is not installed";

  const fs::path core_program = MORVANE_STANDIN_CORE;
  ASSERT_TRUE(fs::exists(core_program)) << core_program;
  // Kept in a variable because the configuration, the proxy_port callback and the expected
  // settings must all name the same port; the controller's port is needed in the file only.
  const auto mixed_port = free_port();
  const auto config = dir.path() / "config.yaml";
  std::ofstream(config) << "mixed-port: " << mixed_port << "\nmode: rule\nexternal-controller: 127.0.0.1:"
                        << free_port() << "\nsecret: onlyForThisTest\nrules:\n- MATCH,DIRECT\n";
  auto manager = clash::CoreManager::create(
      {[&]() -> std::expected<platform::Command, std::string> {
         return platform::Command{core_program, {"-d", dir.path().string(), "-f", config.string()}};
       },
       dir.path() / "clash.pid"});

  enhance::setting::SettingManager settings(dir.path() / "setting.yaml");
  // Only the proxy adapter is the real one here; autostart goes to a recording double. The
  // one-hour guard period is far longer than the test, which leaves the core listener to make the
  // changes checked below.
  auto sysopt = Sysopt::create({
      .system_proxy = platform::make_system_proxy(),
      .auto_start = std::make_shared<support::RecordingAutoStart>(),
      .settings = &settings,
      .core_running = [manager] { return manager->is_running(); },
      .add_core_listener = [manager](clash::CoreStateListener listener) { manager->add_listener(std::move(listener)); },
      .proxy_port = [mixed_port] { return std::expected<std::uint16_t, std::string>(mixed_port); },
      .current_exe = [] { return std::expected<fs::path, std::string>("/opt/morvane/morvane"); },
      .guard_period = std::chrono::hours(1),
  });

  ASSERT_TRUE(sysopt->init());
  EXPECT_EQ(gsettings("org.gnome.system.proxy", "mode"), "'none'");

  // The settings are read straight after start returns, with no waiting, so the listener must have
  // applied them by then. The same holds for stop below.
  ASSERT_TRUE(manager->start());
  EXPECT_EQ(gsettings("org.gnome.system.proxy", "mode"), "'manual'");
  for (const std::string protocol : {"http", "https", "socks"}) {
    SCOPED_TRACE(protocol);
    EXPECT_EQ(gsettings("org.gnome.system.proxy." + protocol, "host"), "'127.0.0.1'");
    EXPECT_EQ(gsettings("org.gnome.system.proxy." + protocol, "port"), std::to_string(mixed_port));
  }
  EXPECT_EQ(gsettings("org.gnome.system.proxy", "ignore-hosts"), "['localhost', '127.0.0.0/8', '192.168.0.0/16']");

  manager->stop();
  EXPECT_EQ(gsettings("org.gnome.system.proxy", "mode"), "'none'");
  // Switching off touches the mode only.
  EXPECT_EQ(gsettings("org.gnome.system.proxy.http", "host"), "'127.0.0.1'");
  ASSERT_TRUE(sysopt->stop_guard());
}

TEST(SysoptDesktop, TheAutostartEntryIsValidAndNamesTheExecutable) {
  support::TempDir dir;
  const auto folder = dir.path() / "autostart";
  platform::XdgAutoStart auto_start(folder);
  // The second path holds the characters that need care in an Exec line: spaces, double quotes, a
  // dollar sign, backticks, a backslash and a percent sign.
  for (const std::string path : {"/usr/bin/morvane", R"(/opt/My "Client" $HOME `x` back\slash 100%/morvane)"}) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(auto_start.enable(
        {.name = "morvane", .path = path, .icon = "morvane", .title = "Morvane", .window_class = "Morvane"}));
    const auto file = folder / "morvane.desktop";
    const auto validated = run("desktop-file-validate '" + file.string() + "'");
    EXPECT_EQ(validated.status, 0) << validated.output;

    // Read back as a desktop launcher does: the string value, then the quoting.
    GKeyFile* key_file = g_key_file_new();
    ASSERT_TRUE(g_key_file_load_from_file(key_file, file.c_str(), G_KEY_FILE_NONE, nullptr));
    // This undoes the key file's own escapes and g_shell_parse_argv then undoes the quoting. A
    // backslash escaped at both layers is four in the file, two after this call and one after the
    // parse.
    gchar* exec = g_key_file_get_string(key_file, "Desktop Entry", "Exec", nullptr);
    ASSERT_NE(exec, nullptr);
    gint argc = 0;
    gchar** argv = nullptr;
    ASSERT_TRUE(g_shell_parse_argv(exec, &argc, &argv, nullptr));
    // More than one argument would mean that a space in the path had split it.
    ASSERT_EQ(argc, 1);
    std::string program = argv[0];
    // Neither GLib call treats "%%", the Exec form of a literal percent sign. Searching on from at
    // + 1 skips the sign just kept, so "100%%" becomes "100%" and "%%%%" becomes "%%", not "%".
    for (auto at = program.find("%%"); at != std::string::npos; at = program.find("%%", at + 1)) program.erase(at, 1);
    EXPECT_EQ(program, path);
    g_strfreev(argv);
    g_free(exec);
    g_key_file_free(key_file);
  }
}

}  // namespace
}  // namespace app::core
