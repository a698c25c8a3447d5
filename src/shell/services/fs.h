#pragma once
// The page's file commands ("fs|read_text_file", "fs|write_file", ...), each
// confined to the page's file scope. File work runs away from the main thread.
#include <functional>
#include <memory>
#include <string_view>

#include "shell/common/command_table.h"
#include "shell/services/fs_scope.h"

namespace app::shell::services {

// Runs one piece of blocking work (the blocking pool in the shell, inline in tests).
using WorkRunner = std::function<void(std::function<void()>)>;

// Adds every fs| command to the table.
void add_fs_commands(CommandTable& table, std::shared_ptr<const FsScope> scope, WorkRunner runner);

// Runs one fs| command at once on the calling thread.
CommandResult run_fs_command(const FsScope& scope, std::string_view command, const JsonValue& args);

}  // namespace app::shell::services
