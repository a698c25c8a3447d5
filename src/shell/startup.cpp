/*
 * Runs the client from its first Qt call to the end of the process. The folders, settings and
 * bridge are set up first, because the shell is built from them; the single-instance server starts
 * once there is a window to show. Control then stays in Qt's event loop, and the teardown after it
 * follows a fixed order. The window callbacks reach the shell through current_shell() and do
 * nothing when there is none.
 */
#include "shell/startup.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include <QApplication>
#include <QWebEnginePage>

#include "runtime/main_thread.h"
#include "shell/asset_scheme.h"
#include "shell/common/singleton.h"
#include "shell/embedded_assets.h"
#include "shell/exit_path.h"
#include "shell/interim_bridge.h"
#include "shell/interim_settings.h"
#include "shell/main_window.h"
#include "shell/origin.h"
#include "shell/page_events.h"
#include "shell/qt_main_thread.h"
#include "shell/shell.h"
#include "utils/logging.h"

namespace app::shell {
namespace {

namespace fs = std::filesystem;
// The last component of both per-user folders: with another value the client would start on new,
// empty folders.
constexpr std::string_view bundle_identifier = "com.mrvn.clash";

auto app_log() { return utils::logging::logger("app"); }

// The variable counts only when it holds an absolute path. With XDG_DATA_HOME set to "data" and
// HOME to /home/u, the result is /home/u/.local/share; with HOME unset or empty as well, it is
// /tmp/.local/share.
fs::path user_folder(const char* variable, const char* fallback_below_home) {
  if (const char* value = std::getenv(variable); value && *value && fs::path(value).is_absolute()) return value;
  const char* home = std::getenv("HOME");
  return fs::path(home && *home ? home : "/tmp") / fallback_below_home;
}

fs::path data_dir() { return user_folder("XDG_DATA_HOME", ".local/share") / bundle_identifier; }
fs::path cache_dir() { return user_folder("XDG_CACHE_HOME", ".cache") / bundle_identifier; }

// Because this never returns, callers may use the checked value right after the call without
// another branch.
[[noreturn]] void cannot_run(const std::string& description) {
  std::fprintf(stderr, "error while running the application: %s\n", description.c_str());
  end_process(1);
}

// The run events of the window "main": a close is refused and the window goes to the tray.
void on_main_close_requested(InterimSettings& settings) {
  auto* shell = current_shell();
  if (!shell) return;
  // A position that cannot be saved is only logged; the window is hidden all the same.
  if (auto saved = shell->save_window_position(); !saved) app_log()->error("{}", saved.error());
  shell->hide_main_window();
  // The stuck watchdog is armed here once its owner installs it.
  (void)settings;
}

void on_system_tray_event(const TrayEvent& event) {
  if (event.kind == TrayEvent::Kind::left_click) {
    if (auto* shell = current_shell()) shell->show_main_window(false);
  }
}

}  // namespace

void run_client(int argc, char** argv, std::optional<runtime::asio::ip::tcp::acceptor> singleton_acceptor) {
  // Qt WebEngine accepts custom URL schemes only before the application object exists, so this
  // stays the first step.
  register_page_scheme();
  QApplication::setApplicationName(QStringLiteral("Morvane"));
  QApplication::setApplicationVersion(QStringLiteral("2.3.3"));
  // Declared outside the block so that the exit status outlives the application object.
  int status = 0;
  {
    QApplication application(argc, argv);
    // Closing the window never ends the client: it stays in the tray.
    QApplication::setQuitOnLastWindowClosed(false);
    auto main_thread = std::make_shared<QtMainThread>();
    runtime::install_main_thread(main_thread);

    auto pack = assets::AssetPack::open(embedded_assets());
    if (!pack) cannot_run(pack.error());

    std::error_code error;
    for (const auto& folder : {data_dir(), cache_dir()}) {
      // A folder that already exists is not an error here, so later starts pass through unchanged.
      fs::create_directories(folder, error);
      if (error) cannot_run("cannot create " + folder.string() + ": " + error.message());
    }
    InterimSettings settings(data_dir() / "setting.yaml");

    // Events reach the page through the shell once it exists.
    auto events = std::make_shared<std::weak_ptr<PageEvents>>();
    // The shell needs the bridge and the bridge needs the shell's events, so the bridge gets a
    // shared slot that is filled after the build. Until then, and once the events are gone, an
    // emit fails with "the page is not ready". The slot is weak, so the bridge does not keep the
    // events alive.
    InterimBridge bridge([events](std::string_view event, std::string_view payload) -> std::expected<void, std::string> {
      auto sink = events->lock();
      if (!sink) return std::unexpected(std::string("the page is not ready"));
      return sink->emit(event, payload);
    });

    ShellOptions options;
    options.storage_dir = data_dir() / "webview";
    options.cache_dir = cache_dir() / "webview";
    options.tray_handler = on_system_tray_event;
    // Capturing settings by reference relies on its being declared before the shell, which
    // therefore goes first.
    options.on_close_requested = [&settings] { on_main_close_requested(settings); };
    options.on_quit_shortcut = [] { clean_and_exit(); };
    options.store_window_position = [&settings](double x, double y) { return settings.set_window_position(x, y); };

    auto shell = Shell::build(*pack, bridge, std::move(options));
    if (!shell) cannot_run(shell.error());
    *events = (*shell)->events();
    QObject::connect((*shell)->page(), &QWebEnginePage::loadFinished, [](bool ok) {
      utils::logging::logger("app::shell::startup")->info("page {}", ok ? "ready" : "failed to load");
    });

    // The setup step.
    auto on_exist = [] {
      if (auto* running = current_shell()) running->show_main_window(false);
    };
    if (singleton_acceptor)
      singleton::run_server(std::move(*singleton_acceptor), on_exist);
    else
      singleton::run_server(singleton::singleton_port, on_exist);
    if (!settings.enable_silent_start()) (*shell)->main_window()->show_main(true);

    status = QApplication::exec();
    main_thread->close();
    exit_path_after_loop();
    // The shell goes while the application, the bridge, the asset pack and the settings it was
    // built with still exist.
    shell->reset();
  }
  end_process(status);
}

}  // namespace app::shell
