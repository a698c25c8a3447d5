#pragma once
// What the page asks about the program and the machine: "app|name",
// "app|version", "os|type", "os|locale" and "path|desktop_dir".
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "shell/common/command_table.h"

namespace app::shell::services {

struct AppFacts {
  std::string name;
  std::string version;
  std::string os_type;
  std::optional<std::string> locale;  // a language tag such as "zh-TW"
  std::string desktop_dir;
};

using EnvLookup = std::function<const char*(const char*)>;

// The user's desktop folder as the XDG user-dirs file names it
// ($XDG_CONFIG_HOME/user-dirs.dirs, XDG_DESKTOP_DIR), else $HOME/Desktop.
std::filesystem::path desktop_dir(const EnvLookup& env);

// This program's facts: its name and version, "Linux", the locale stored at
// start-up and the desktop folder of the process environment.
AppFacts current_app_facts();

void add_app_facts_commands(CommandTable& table, AppFacts facts);

}  // namespace app::shell::services
