#pragma once
// The page's clipboard: plain text only.
#include "shell/common/page_service.h"

namespace app::shell::services::clipboard {

void register_commands(CommandTable& table);

}  // namespace app::shell::services::clipboard
