#pragma once
// The page's own window: unminimise, show, focus; and its focus and blur
// reaching the page as "window://focus" and "window://blur".
#include "shell/common/page_service.h"
#include "shell/page_services.h"

namespace app::shell::desktop::window {

void register_commands(CommandTable& table, const PageServiceContext& context);

}  // namespace app::shell::desktop::window
