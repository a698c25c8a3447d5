#pragma once
// The global holder of the shell's application handle: set once by the setup
// step, read by everything that talks to windows, the tray or the page.
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace app::core {

// The running shell application as the native services reach it. The desktop
// shell implements it; tests use a recording double.
class AppHandle {
 public:
  virtual ~AppHandle() = default;
  // The version from the application's package information, such as "2.3.3".
  virtual std::string package_version() const = 0;
  // Sends an event with a JSON text payload to every open window.
  virtual std::expected<void, std::string> emit_all(std::string_view event, std::string_view payload) = 0;
  // Queues an action for the main thread's event loop; never waits for it.
  virtual std::expected<void, std::string> run_on_main_thread(std::function<void()> action) = 0;
  // Opens a link in the user's default browser, within the configured scope.
  // Waits for the opener's verdict (a few seconds at most), so a browser that
  // could not start is a failure: call it from the blocking pool.
  virtual std::expected<void, std::string> open_url(std::string_view url) = 0;
};

class Handle {
 public:
  std::shared_ptr<AppHandle> app_handle;

  // The stored handle. Reading it before the setup step stored it ends the
  // process: start-up order makes that a programming error.
  static const Handle& global();

  // Stores the handle once; a second store is refused and keeps the first.
  static std::expected<void, std::string> store(std::shared_ptr<AppHandle> app_handle);

  static bool is_stored();
};

}  // namespace app::core
