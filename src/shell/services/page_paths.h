#pragma once
// The rules for the paths the page hands to native methods (the log archive,
// rule files): those of the page's own file commands, on the same scope.
#include <memory>

#include "hybrid/page_paths.h"
#include "shell/services/fs_scope.h"

namespace app::shell::services {

std::shared_ptr<const hybrid::PagePaths> scoped_page_paths(std::shared_ptr<const FsScope> scope);

}  // namespace app::shell::services
