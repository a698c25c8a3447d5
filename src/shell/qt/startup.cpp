#include "shell/qt/startup.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <memory>

#include <QApplication>
#include <QPointer>
#include <QTimer>

#include "clash/config/manager_extra.h"
#include "clash/core.h"
#include "clash/core_extra.h"
#include "clash/resource.h"
#include "clash/traffic.h"
#include "core/download/download.h"
#include "core/handle.h"
#include "core/hybrid.h"
#include "core/stuck.h"
#include "core/sysopt.h"
#include "core/tray/tray.h"
#include "core/window/window.h"
#include "enhance/port.h"
#include "enhance/setting.h"
#include "hybrid/hybrid.h"
#include "hybrid/system_methods.h"
#include "platform/atomic_file.h"
#include "platform/autostart.h"
#include "platform/capability_grant.h"
#include "platform/child_registry.h"
#include "platform/debian_package.h"
#include "platform/descriptor.h"
#include "platform/executable.h"
#include "platform/frame_shadow.h"
#include "platform/process.h"
#include "platform/sysproxy.h"
#include "records/json.h"
#include "runtime/logger.h"
#include "runtime/main_thread.h"
#include "runtime/pools.h"
#include "runtime/start_marks.h"
#include "runtime/task_guard.h"
#include "shell/common/singleton.h"
#include "shell/qt/app_handle.h"
#include "shell/qt/app_icon.h"
#include "shell/qt/asset_protocol_handler.h"
#include "shell/qt/embedded_assets.h"
#include "shell/qt/exit_path.h"
#include "shell/qt/hybrid_adapters.h"
#include "shell/qt/main_window.h"
#include "shell/qt/origin.h"
#include "shell/qt/page_scheme_handler.h"
#include "shell/qt/qt_main_thread.h"
#include "shell/qt/shell.h"
#include "shell/qt/rendering.h"
#include "shell/qt/start_failure.h"
#include "shell/qt/termination_signals.h"
#include "shell/qt/window_port.h"
#include "shell/services/app_facts.h"
#include "shell/services/page_paths.h"
#include "shell/services/service_commands.h"
#include "text/quoted.h"
#include "text/utf8.h"
#include "utils/app.h"
#include "utils/locale.h"
#include "utils/log_panics.h"
#include "utils/logging.h"
#include "utils/path.h"

namespace app::shell {
namespace {

namespace fs = std::filesystem;

spdlog::logger& app_log() { return runtime::logger_of<"app">(); }
spdlog::logger& exit_log() { return runtime::logger_of<"app::utils::app">(); }
spdlog::logger& window_log() { return runtime::logger_of<"app::core::window">(); }
spdlog::logger& setup_log() { return runtime::logger_of<"app::shell::startup">(); }

// How the window is drawn, told once logging has started.
Rendering rendering_used = Rendering::software;

// Set once the setup step has created the core managers; the exit path uses them only then.
std::atomic<bool> cores_created = false;
std::atomic<bool> sysopt_started = false;
std::atomic<bool> logging_started = false;

// What the build adds around the setup step; set once before the event loop starts.
StartupExtras startup_extras;

// The page's file scope as the native methods see it; set once before the event loop starts.
std::shared_ptr<const hybrid::PagePaths> page_paths;

// The core part of the setup step runs off the main thread; the page's bridge
// calls wait behind this gate until it is done, and the exit path waits a
// moment for it, so that it acts on everything that part started.
const auto bridge_gate = std::make_shared<CallGate>();
std::promise<void> core_setup_done;
const std::shared_future<void> core_setup_finished = core_setup_done.get_future().share();
constexpr auto core_setup_wait_at_exit = std::chrono::seconds(5);

[[noreturn]] void cannot_run(const std::string& description) {
  const auto text = "error while running the application: " + description;
  if (logging_started) app_log().error("{}", text);
  std::fprintf(stderr, "%s\n", text.c_str());
  end_process(1);
}

// Still fatal, but the user learns which folder to mend, on the desktop too.
std::unexpected<std::string> log_folder_failure(const std::string& error) {
  if (error == utils::logging::already_installed_text) return std::unexpected(error);
  const auto& folder = utils::path::Path::global().log_dir.native();
  tell_start_failure(utils::locale::translate(
      "log_folder_failed", {{"app", utils::app::product_name}, {"folder", folder}, {"error", error}}));
  return std::unexpected("the log folder " + text::quoted(folder) + " cannot be written: " + error);
}

// What each load of the page comes with; its parts are added by the setup step, once the folders are known.
const auto start_values = std::make_shared<StartValues>();

// The installation's files that the page's start reads, by the paths it reads them under.
constexpr std::string_view files_read_at_start[] = {"config.json", "google_login_response.html"};
constexpr std::size_t start_file_limit = 1 << 20;

// The program's and the machine's facts and the application folders, fixed for the run; the
// installation files as they are at each load.
void add_start_value_parts(const services::AppFacts& facts) {
  records::JsonValue app(records::JsonValue::Object{});
  app.set("name", facts.name);
  app.set("version", facts.version);
  app.set("bundleId", std::string(utils::app::bundle_identifier));
  records::JsonValue os(records::JsonValue::Object{});
  os.set("type", facts.os_type);
  os.set("locale", facts.locale ? records::JsonValue(*facts.locale) : records::JsonValue());
  std::optional<records::JsonValue> dirs;
  if (auto text = hybrid::dirs_json(utils::path::Path::global())) {
    if (auto read = records::from_json<records::JsonValue>(*text)) dirs = std::move(*read);
  }
  start_values->add("app", [app] { return app; });
  start_values->add("os", [os] { return os; });
  start_values->add("desktopDir", [dir = facts.desktop_dir] { return records::JsonValue(dir); });
  start_values->add("dirs", [dirs] { return dirs; });
  start_values->add("files", [] {
    records::JsonValue files(records::JsonValue::Object{});
    const auto& assets = utils::path::Path::global().assets_dir;
    for (const auto name : files_read_at_start) {
      const auto path = assets / name;
      auto text = platform::read_file(path, start_file_limit);
      auto key = utils::path::path_to_text(path);
      // A file that cannot be read here is read by the page as before, which reports why.
      if (text && text->size() < start_file_limit && key && text::utf8::is_valid(*text))
        files.set(*key, std::move(*text));
    }
    return std::optional<records::JsonValue>(std::move(files));
  });
}

// The folders of the user's data could not be made: as fatal, and told on the desktop the same way.
std::unexpected<std::string> data_folder_failure(const std::string& error) {
  tell_start_failure(
      utils::locale::translate("data_folder_failed", {{"app", utils::app::product_name}, {"error", error}}));
  return std::unexpected(error);
}

// The window "main" as the window code reaches it, once the setup step made it.
std::atomic<std::shared_ptr<const core::window::WindowServices>> main_window_services;

core::window::WindowServices window_services(Shell& shell) {
  return {std::make_shared<QtWindowPort>(shell.main_window()), platform::make_frame_shadow(),
          &enhance::setting::SettingManager::global(),
          [](std::chrono::milliseconds delay, std::function<void()> action) {
            QTimer::singleShot(delay, QCoreApplication::instance(),
                               [action = std::move(action)] { runtime::run_guarded(action); });
          }};
}

// Any thread: brings the window "main" up on the main thread.
void show_main_window(bool fit) {
  auto posted = runtime::post_to_main([fit] {
    if (auto services = main_window_services.load()) core::window::create_main_window(*services, fit);
  });
  if (!posted) window_log().error("{}", posted.error());
}

std::expected<void, std::string> save_window_position() {
  auto services = main_window_services.load();
  if (!services) return std::unexpected(std::string("failed to get window"));
  return core::window::save_window_position(*services, true);
}

// Run events of the window "main": a close is refused and the window goes to the tray.
void on_main_close_requested() {
  auto* shell = current_shell();
  if (!shell) return;
  if (auto saved = save_window_position(); !saved) app_log().error("{}", saved.error());
  shell->hide_main_window();
  core::arm_stuck_watchdog();
}

// The tray reaches the window, the auto-start switch and the exit path through these.
std::shared_ptr<core::tray::Tray> make_tray(Shell& shell) {
  return core::tray::Tray::create({
      .port = std::make_shared<QtTrayPort>(shell.tray()),
      .registry = &core::hybrid::NativeMethodRegistry::global(),
      .listeners = &core::hybrid::HybridEventListeners::global(),
      .traffic = clash::traffic::TrafficMonitor::global(),
      .settings = &enhance::setting::SettingManager::global(),
      .show_main_window = [] { show_main_window(false); },
      .toggle_auto_launch = [] { return core::Sysopt::global().toggle_auto_launch(); },
      .tell_user =
          [icon = QPointer<TrayIcon>(shell.tray())](const std::string& text) {
            auto posted = runtime::post_to_main([icon, text] {
              if (icon) icon->show_message(text);
            });
            if (!posted) app_log().error("{}", posted.error());
          },
      .quit = [] { clean_and_exit(); },
  });
}

void install_exit_path_steps() {
  ExitSteps steps;
  steps.save_window_position = save_window_position;
  steps.stop_system_proxy_guard = [] {
    if (core_setup_finished.wait_for(core_setup_wait_at_exit) != std::future_status::ready)
      exit_log().error("the setup step is still running; exiting anyway");
    if (!sysopt_started) return;
    if (auto stopped = core::Sysopt::global().stop_guard(); !stopped)
      exit_log().error("{}", stopped.error());
  };
  steps.system_proxy_off = []() -> std::expected<void, std::string> {
    if (!sysopt_started) return {};
    return core::Sysopt::global().set_sysproxy(false, "");
  };
  steps.stop_main_core = [] {
    if (cores_created) clash::CoreManager::global().stop();
  };
  steps.kill_child_processes = [] {
    if (cores_created) clash::CoreExtraManager::global().stop_at_exit();
    for (const auto& child : platform::child_registry::snapshot()) {
      if (auto killed = child->kill(); !killed) exit_log().error("{}", killed.error());
    }
  };
  install_exit_steps(std::move(steps));
}

// Writers killed mid-write (the settings, the pid files, downloads) leave
// their temporary files behind; at start nothing writes yet.
void remove_stale_temporaries(const utils::path::Path& paths) {
  std::size_t removed = core::download::remove_stale_temporaries(paths.download_dir);
  for (const auto* target : {&paths.setting_path, &paths.clash_pid_path, &paths.clash_extra_pid_path})
    removed += platform::remove_stale_temporaries(*target);
  if (removed > 0) app_log().info("removed {} stale temporary files", removed);
}

// The system proxy and the auto-start entry follow the main core and the settings.
std::shared_ptr<core::Sysopt> make_sysopt() {
  return core::Sysopt::create({
      .system_proxy = platform::make_system_proxy(),
      .auto_start = platform::make_autostart(),
      .settings = &enhance::setting::SettingManager::global(),
      .core_running = [] { return clash::CoreManager::global().is_running(); },
      .add_core_listener = [](clash::CoreStateListener listener) {
        clash::CoreManager::global().add_listener(std::move(listener));
      },
      .proxy_port = [] { return enhance::port::get_proxy_port(); },
      .current_exe = platform::own_executable,
      .package_command = [](const std::filesystem::path& exe) { return platform::package_command(exe); },
  });
}

// The core part of the setup step, in its fixed order: the cores' resource
// files, leftover cores, the extra core, the core-state listeners, the system
// proxy, then the native methods. It copies files and starts processes, so it
// runs on the blocking pool while the page loads; missing resources end
// start-up. The page's bridge calls are served once it is done.
void run_core_setup() {
  auto finish = [] {
    core_setup_done.set_value();
    runtime::mark_start("core setup done");
    auto open_gate = [] {
      bridge_gate->open();
      runtime::mark_start("bridge open");
    };
    if (auto opened = runtime::post_to_main(open_gate); !opened) app_log().error("{}", opened.error());
  };
  runtime::spawn_blocking([finish] {
    runtime::run_guarded([] {
      if (startup_extras.before_core_setup) startup_extras.before_core_setup();
      if (auto resources = clash::init_resources(); !resources) cannot_run(resources.error());
      clash::CoreManager::kill_old_core();
      clash::config::manager_extra::init_extra_core();
      cores_created = true;
      // Core-state listeners run in registration order: traffic first, then the system proxy.
      clash::CoreManager::global().add_listener(clash::traffic::watch_traffic_listener());
      sysopt_started = true;
      if (auto sysopt = core::Sysopt::global().init(); !sysopt) app_log().error("{}", sysopt.error());
      // The native methods come last: the page's calls may use everything above.
      hybrid::register_native_methods({
          .shell = std::make_shared<ShellExitControl>(),
          .capability_grant = platform::make_capability_grant(),
          .page_paths = page_paths,
          .init_tray_state = core::tray::init_tray_state,
      });
    });
    finish();
  });
}

// The setup step, the one place where the process-wide objects are created
// and wired together, in their fixed order. The folders, the log, the
// settings, the system proxy service, the single-instance route and the
// window come first, on the main thread, before the page can call anything; a
// failure of the folders or the log ends start-up. The core part then goes on
// in the background.
std::expected<void, std::string> setup_hook(Shell& shell, std::shared_ptr<core::AppHandle> handle,
                                            std::optional<runtime::asio::ip::tcp::acceptor> singleton_acceptor) {
  if (auto stored = core::Handle::store(std::move(handle)); !stored) return stored;
  if (auto paths = utils::path::init_paths(utils::path::XdgPathResolver()); !paths)
    return data_folder_failure(paths.error());
  add_start_value_parts(services::current_app_facts());
  enhance::setting::SettingManager::install(
      std::make_shared<enhance::setting::SettingManager>(utils::path::Path::global().setting_path));
  if (auto logged = utils::logging::init_log(utils::app::version()); !logged) return log_folder_failure(logged.error());
  logging_started = true;
  runtime::mark_start("setup: log open");
  utils::log_panics::install_panic_hook();
  // From here a termination signal takes the exit path, which also writes out the buffered
  // log, instead of the log's own write-out-and-end.
  end_on_termination_signals();
  remove_stale_temporaries(utils::path::Path::global());
  app_log().info("the window is {}", rendering_name(rendering_used));
  // Made here, started by the core part: the tray may switch auto-start before that.
  core::Sysopt::install(make_sysopt());
  runtime::mark_start("setup: system proxy service made");

  main_window_services.store(std::make_shared<const core::window::WindowServices>(window_services(shell)));
  core::tray::install_tray(make_tray(shell));
  runtime::mark_start("setup: tray made");
  // Without a tray host the client still hides its window on close; a second start shows it again.
  TrayIcon::report_missing_host();
  if (auto resource_dir = utils::path::XdgPathResolver().resource_dir()) report_missing_icon(*resource_dir);
  runtime::mark_start("setup: tray host asked");

  auto on_exist = [] { show_main_window(false); };
  if (singleton_acceptor)
    singleton::run_server(std::move(*singleton_acceptor), on_exist);
  else
    singleton::run_server(singleton::singleton_port, on_exist);

  runtime::mark_start("setup: before the window");
  auto silent = enhance::setting::SettingManager::global().enable_silent_start();
  if (!silent) app_log().error("{}", silent.error());
  if (!silent.value_or(false)) {
    if (auto services = main_window_services.load()) core::window::create_main_window(*services, true);
  }

  runtime::mark_start("setup: window shown");
  run_core_setup();
  return {};
}

}  // namespace

void run_client(int argc, char** argv, std::optional<runtime::asio::ip::tcp::acceptor> singleton_acceptor,
                StartupExtras extras) {
  startup_extras = std::move(extras);
  choose_rendering();
  register_page_scheme();
  register_asset_protocol_scheme();
  QApplication::setApplicationName(QString::fromUtf8(utils::app::product_name.data(),
                                                     static_cast<qsizetype>(utils::app::product_name.size())));
  QApplication::setApplicationVersion(
      QString::fromUtf8(utils::app::version().data(), static_cast<qsizetype>(utils::app::version().size())));
  // The name the window gives the desktop (its application id on Wayland) is the menu entry's.
  QApplication::setDesktopFileName(
      QString::fromUtf8(utils::app::desktop_id.data(), static_cast<qsizetype>(utils::app::desktop_id.size())));
  int status = 0;
  {
    QApplication application(argc, argv);
    runtime::mark_start("qt application");
    rendering_used = confirm_rendering();
    // Closing the window never ends the client: it stays in the tray.
    QApplication::setQuitOnLastWindowClosed(false);
    auto main_thread = std::make_shared<QtMainThread>();
    runtime::install_main_thread(main_thread);

    auto pack = assets::AssetPack::open(embedded_assets());
    if (!pack) cannot_run(pack.error());

    // The page's profile lives in the per-user folders, which exist before the setup step fills Path.
    const utils::path::XdgPathResolver resolver;
    auto data_base = resolver.app_data_base();
    auto cache_base = resolver.app_cache_base();
    if (!data_base) cannot_run(data_base.error());
    if (!cache_base) cannot_run(cache_base.error());

    HybridCommands commands;
    ShellOptions options;
    options.storage_dir = *data_base / "webview";
    options.cache_dir = *cache_base / "webview";
    options.tray_handler = core::tray::on_system_tray_event;
    options.on_close_requested = on_main_close_requested;
    options.on_quit_shortcut = [] { clean_and_exit(); };
    options.bridge_gate = bridge_gate;
    options.start_values = start_values;
    auto resource_dir = resolver.resource_dir();
    if (!resource_dir) cannot_run(resource_dir.error());
    options.resource_dir = *resource_dir;
    // Which page is in the window: the bridge fails or drops what an earlier page waited for.
    auto pages = std::make_shared<PageGeneration>();
    options.pages = pages;
    auto told_bridge = pages->on_advance([](PageGeneration::Number page, PageEnd how) {
      const auto why = how == PageEnd::renderer_ended ? core::hybrid::renderer_ended_text
                                                      : core::hybrid::page_reloaded_text;
      if (auto replaced = core::hybrid::page_replaced(page, why); !replaced) setup_log().error("{}", replaced.error());
    });
    if (!told_bridge) cannot_run(told_bridge.error());
    // A file the user picks in a save dialog becomes writable, once, for the page that asked.
    auto save_grants = std::make_shared<services::SaveGrants>(pages);
    options.save_grants = save_grants;
    const auto file_scope = services::page_file_scope({*data_base, *cache_base, *resource_dir}, save_grants);
    options.commands = services::build_service_commands(file_scope);
    runtime::mark_start("page services made");
    page_paths = services::scoped_page_paths(file_scope);
    options.asset_root = *data_base;

    auto shell = Shell::build(*pack, commands, std::move(options));
    if (!shell) cannot_run(shell.error());
    auto events = (*shell)->events();
    core::hybrid::install_event_sink(std::make_shared<PageEventSink>(events));
    install_exit_path_steps();
    core::set_stuck_exit_action([] { clean_and_exit(); });
    if (startup_extras.when_shell_ready) startup_extras.when_shell_ready();

    if (auto setup = setup_hook(**shell, std::make_shared<ShellAppHandle>(events), std::move(singleton_acceptor));
        !setup)
      cannot_run(setup.error());

    runtime::mark_start("event loop");
    status = QApplication::exec();
    main_thread->close();
    exit_path_after_loop();
    shell->reset();
  }
  end_process(status);
}

}  // namespace app::shell
