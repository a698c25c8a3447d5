#pragma once
// The desktop shell: the page's profile and scheme, the web view with its
// page API and channel, the window "main" and the tray icon. Built once on the
// main thread, before the setup step.
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "shell/common/asset_pack.h"
#include "shell/common/bridge_commands.h"
#include "shell/common/call_gate.h"
#include "shell/common/command_table.h"
#include "shell/common/page_generation.h"
#include "shell/qt/tray_icon.h"
#include "shell/services/save_grants.h"

class QWebEngineProfile;
class QWebEnginePage;
class QWebChannel;

namespace app::shell {

class MainWindow;
class PageEvents;
class PageChannel;

struct ShellOptions {
  std::filesystem::path storage_dir;  // the profile's persistent storage
  std::filesystem::path cache_dir;    // the profile's cache
  TrayEventHandler tray_handler;
  // Window events of "main": a refused close (after which the window is hidden) and the quit shortcut.
  std::function<void()> on_close_requested;
  std::function<void()> on_quit_shortcut;
  // The page's service commands, and the folder the asset protocol serves files from.
  std::shared_ptr<const CommandTable> commands;
  std::filesystem::path asset_root;
  // What the save dialog's answers make writable for the page's file commands (none: nothing).
  std::shared_ptr<services::SaveGrants> save_grants;
  // The installation's folder, where the icon images are.
  std::filesystem::path resource_dir;
  // The page's bridge calls wait behind it until the setup step opens it (none: they never wait).
  std::shared_ptr<CallGate> bridge_gate;
  // Counted up by the shell whenever the page in the window is replaced; what
  // the page asked for is answered to that page only (none: the shell makes one).
  std::shared_ptr<PageGeneration> pages;
};

class Shell {
 public:
  static std::expected<std::unique_ptr<Shell>, std::string> build(const assets::AssetPack& pack, CommandBridge& bridge,
                                                                   ShellOptions options);
  ~Shell();
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // Main thread: hides the window "main".
  void hide_main_window();
  // Main thread: closes every window of the application.
  void close_windows();

  // The page's event sink; it outlives the shell safely (emits then go nowhere).
  std::shared_ptr<PageEvents> events();
  QWebEnginePage* page();
  MainWindow* main_window();
  TrayIcon* tray();

 private:
  Shell() = default;
  struct Parts;
  std::unique_ptr<Parts> parts_;
  ShellOptions options_;
};

// The shell of this process once built (the application handle for the exit
// path and the single-instance route); null before and after.
Shell* current_shell();

}  // namespace app::shell
