/*
 * Passes the native services' requests on: events to the page's event channel, actions to the main
 * thread, web addresses to the desktop. Failures come back as error text in the result.
 */
#include "shell/qt/app_handle.h"

#include <QUrl>

#include "runtime/main_thread.h"
#include "shell/qt/desktop/open.h"
#include "shell/qt/page_events.h"
#include "utils/app.h"

namespace app::shell {

std::string ShellAppHandle::package_version() const { return std::string(utils::app::version()); }

std::expected<void, std::string> ShellAppHandle::emit_all(std::string_view event, std::string_view payload) {
  return events_->emit(event, payload);
}

std::expected<void, std::string> ShellAppHandle::run_on_main_thread(std::function<void()> action) {
  return runtime::post_to_main(std::move(action));
}

std::expected<void, std::string> ShellAppHandle::open_url(std::string_view url) {
  // The view need not end in a null byte, so its length goes along; strict parsing leaves a
  // malformed address invalid instead of repairing it.
  const QUrl target(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size())), QUrl::StrictMode);
  // Only web addresses leave the program this way.
  if (!target.isValid() || (target.scheme() != QStringLiteral("http") && target.scheme() != QStringLiteral("https")))
    return std::unexpected("not allowed to open " + std::string(url));
  // Waits for the opener's verdict, so this call blocks its thread.
  return desktop::open::hand_to_desktop({OpenTarget::Kind::address, std::string(url)});
}

}  // namespace app::shell
