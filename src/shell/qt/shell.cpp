#include "shell/qt/shell.h"

#include <atomic>

#include <QApplication>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "platform/allocator.h"
#include "runtime/task_guard.h"
#include "shell/qt/app_icon.h"
#include "shell/qt/asset_protocol_handler.h"
#include "shell/qt/page_scheme_handler.h"
#include "shell/qt/main_window.h"
#include "shell/qt/origin.h"
#include "shell/qt/page_api.h"
#include "shell/qt/page_channel.h"
#include "shell/qt/page_events.h"
#include "shell/qt/page_visibility.h"
#include "shell/qt/renderer_watch.h"
#include "shell/qt/window_commands.h"
#include "shell/services/asset_protocol.h"
#include "shell/qt/web_page.h"

namespace app::shell {
namespace {
std::atomic<Shell*> built_shell = nullptr;
}  // namespace

// Destroyed in reverse order: the window (with its view and page) before the
// profile, so the engine writes the page's storage while shutting down.
struct Shell::Parts {
  std::unique_ptr<QWebEngineProfile> profile;
  std::unique_ptr<AssetSchemeHandler> scheme;
  std::unique_ptr<AssetProtocolHandler> asset_protocol;
  std::unique_ptr<MainWindow> window;
  WebPage* page = nullptr;
  std::unique_ptr<PageVisibility> visibility;
  std::unique_ptr<QWebChannel> channel;
  std::unique_ptr<PageChannel> page_channel;
  std::shared_ptr<PageEvents> events;
  std::unique_ptr<TrayIcon> tray;

  ~Parts() {
    tray.reset();
    page_channel.reset();
    channel.reset();
    visibility.reset();
    window.reset();
    scheme.reset();
    asset_protocol.reset();
    profile.reset();
  }
};

Shell* current_shell() { return built_shell.load(); }

std::expected<std::unique_ptr<Shell>, std::string> Shell::build(const assets::AssetPack& pack, CommandBridge& bridge,
                                                                ShellOptions options) {
  std::unique_ptr<Shell> shell(new Shell());
  shell->options_ = std::move(options);
  if (!shell->options_.pages) shell->options_.pages = std::make_shared<PageGeneration>();
  const auto& pages = shell->options_.pages;
  auto parts = std::make_unique<Parts>();

  // One image for the tray, every window and the autostart entry.
  const QIcon icon = application_icon(shell->options_.resource_dir);
  QApplication::setWindowIcon(icon);
  parts->tray = std::make_unique<TrayIcon>(shell->options_.tray_handler, icon, nullptr);

  // A named profile keeps the page's local storage on disk between runs.
  parts->profile = std::make_unique<QWebEngineProfile>(QStringLiteral("main"));
  parts->profile->setPersistentStoragePath(QString::fromStdString(shell->options_.storage_dir.string()));
  parts->profile->setCachePath(QString::fromStdString(shell->options_.cache_dir.string()));
  parts->profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
  parts->scheme = std::make_unique<AssetSchemeHandler>(pack, nullptr);
  parts->profile->installUrlSchemeHandler(page_scheme.toUtf8(), parts->scheme.get());
  if (!shell->options_.asset_root.empty()) {
    parts->asset_protocol =
        std::make_unique<AssetProtocolHandler>(services::asset_scope(shell->options_.asset_root), nullptr);
    parts->profile->installUrlSchemeHandler(
        QByteArray(services::asset_scheme.data(), static_cast<qsizetype>(services::asset_scheme.size())),
        parts->asset_protocol.get());
  }

  auto* view = new QWebEngineView();
  parts->page = new WebPage(parts->profile.get(), view);
  // The page's own script list, not the profile's: the engine hands it to
  // every new frame, also one that a new renderer makes after the old one died.
  parts->page->scripts().insert(page_api_script());
  parts->page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  parts->page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
  view->setPage(parts->page);
  parts->window = std::make_unique<MainWindow>(view);
  parts->visibility = std::make_unique<PageVisibility>(parts->window.get(), parts->page);

  parts->events = std::make_shared<PageEvents>(parts->page, pages);
  // The start-up's services (facts, files, HTTP) and those that need the window and the events.
  auto commands = shell->options_.commands ? std::make_shared<CommandTable>(*shell->options_.commands)
                                           : std::make_shared<CommandTable>();
  register_window_commands(
      *commands, WindowCommandContext{parts->events, parts->window.get(), shell->options_.save_grants, pages});
  parts->page_channel = std::make_unique<PageChannel>(parts->page, bridge, std::move(commands),
                                                      shell->options_.bridge_gate, pages, nullptr);
  parts->channel = std::make_unique<QWebChannel>();
  parts->channel->registerObject(QStringLiteral("shell"), parts->page_channel.get());
  parts->page->setWebChannel(parts->channel.get(), QWebEngineScript::MainWorld);

  auto* raw = shell.get();
  QObject::connect(parts->window.get(), &MainWindow::close_requested, parts->window.get(), [raw] {
    if (raw->options_.on_close_requested) runtime::run_guarded(raw->options_.on_close_requested);
  });
  QObject::connect(parts->window.get(), &MainWindow::quit_requested, parts->window.get(), [raw] {
    if (raw->options_.on_quit_shortcut) runtime::run_guarded(raw->options_.on_quit_shortcut);
  });

  // A load of our own origin replaces the page. A navigation the page's
  // policy refused (a link, a form or a refresh to another origin) also starts
  // a load, of its foreign address, which stops again with the page untouched.
  QObject::connect(parts->page, &QWebEnginePage::loadingChanged, parts->page,
                   [pages](const QWebEngineLoadingInfo& load) {
                     if (load.status() == QWebEngineLoadingInfo::LoadStartedStatus && is_own_origin(load.url()))
                       pages->advance(PageEnd::loaded_again);
                   });
  // A renderer that dies takes the page with it: the page loads again.
  watch_renderer(parts->page, pages);
  // The page's files were unpacked into memory to be served; once it has loaded, that is free.
  QObject::connect(parts->page, &QWebEnginePage::loadFinished, parts->page,
                   [] { platform::allocator::release_free_memory(); });
  parts->page->load(page_url());
  shell->parts_ = std::move(parts);
  built_shell = raw;
  return shell;
}

Shell::~Shell() {
  Shell* expected = this;
  built_shell.compare_exchange_strong(expected, nullptr);
}

void Shell::hide_main_window() { parts_->window->hide(); }

void Shell::close_windows() {
  for (auto* widget : QApplication::topLevelWidgets()) widget->hide();
}

std::shared_ptr<PageEvents> Shell::events() { return parts_->events; }
QWebEnginePage* Shell::page() { return parts_->page; }
MainWindow* Shell::main_window() { return parts_->window.get(); }
TrayIcon* Shell::tray() { return parts_->tray.get(); }

}  // namespace app::shell
