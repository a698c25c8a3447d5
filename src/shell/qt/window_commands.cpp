/*
 * Fills the page's command table with the commands that depend on the window, handing each group
 * just the parts of the context it takes.
 */
#include "shell/qt/window_commands.h"

#include "runtime/logger.h"
#include "shell/qt/page_events.h"

#include "shell/qt/desktop/clipboard.h"
#include "shell/qt/desktop/dialog.h"
#include "shell/qt/desktop/open.h"
#include "shell/qt/desktop/window.h"
#include "shell/plugins/oauth.h"
#include "shell/plugins/sql.h"

namespace app::shell {
namespace {

spdlog::logger& log() { return runtime::logger_of<"app::shell::plugins::oauth">(); }

}  // namespace

void register_window_commands(CommandTable& table, const WindowCommandContext& context) {
  // Dialogs, clipboard, open, window; the SQL and OAuth-redirect plugins.
  desktop::dialog::register_commands(table, context);
  desktop::clipboard::register_commands(table);
  desktop::open::register_commands(table);
  desktop::window::register_commands(table, context);
  plugins::sql::register_commands(table);
  // The lambda keeps its own reference to the event channel, so the channel outlives this call.
  // Without a channel events are dropped; a failed send is only logged, since the caller gets no
  // result back.
  auto emit = [events = context.events](PageGeneration::Number page, std::string_view event, std::string_view payload) {
    if (!events) return;
    auto sent = events->emit_to_page(page, event, payload);
    if (!sent) log().error("{}", sent.error());
  };
  plugins::oauth::register_commands(table, std::move(emit), context.pages);
}

}  // namespace app::shell
