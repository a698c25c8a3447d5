/*
 * Adds the desktop and plugin commands to an existing table, handing the window and event channel
 * on to those that take them.
 */
#include "shell/page_services.h"

#include "runtime/logger.h"
#include "shell/page_events.h"

#include "shell/desktop/clipboard.h"
#include "shell/desktop/dialog.h"
#include "shell/desktop/open.h"
#include "shell/desktop/window.h"
#include "shell/plugins/oauth.h"
#include "shell/plugins/sql.h"

namespace app::shell {

void register_page_services(CommandTable& table, const PageServiceContext& context) {
  // Dialogs, clipboard, open, window; the SQL and OAuth-redirect plugins.
  desktop::dialog::register_commands(table, context);
  desktop::clipboard::register_commands(table);
  desktop::open::register_commands(table);
  desktop::window::register_commands(table, context);
  plugins::sql::register_commands(table);
  plugins::oauth::register_commands(table, [events = context.events](std::string_view event, std::string_view payload) {
    // Without an event channel the event is dropped silently. A failed emit is only logged,
    // because the callback has no result through which to report it.
    if (!events) return;
    auto sent = events->emit(event, payload);
    if (!sent) runtime::logger("app::shell::plugins::oauth")->error("{}", sent.error());
  });
}

}  // namespace app::shell
