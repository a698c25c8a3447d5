/*
 * Gathers a few facts about the program and the machine and answers page commands with them.
 * current_app_facts fills the record once, reading the desktop folder through the process
 * environment, and add_app_facts_commands stores each fact in its own handler. Later changes to
 * the environment or to the user-dirs file therefore do not show in the answers.
 */
#include "shell/services/app_facts.h"

#include <cstdlib>
#include <fstream>

#include "utils/app.h"
#include "utils/locale.h"

namespace app::shell::services {
namespace {

namespace fs = std::filesystem;

// One value of user-dirs.dirs: a double-quoted "$HOME/..." or absolute path,
// with backslash escapes. Anything else counts as absent.
std::optional<fs::path> user_dir_value(std::string_view quoted, const fs::path& home) {
  // The length is checked too, since a lone quote is both the first and the last character.
  if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') return std::nullopt;
  std::string value;
  for (std::size_t at = 1; at + 1 < quoted.size(); ++at) {
    // A backslash gives way to the character after it. The bound keeps the closing quote out of an
    // escape: in "a\" the backslash is the last inner character and stays as it is.
    if (quoted[at] == '\\' && at + 2 < quoted.size()) ++at;
    value += quoted[at];
  }
  if (value == "$HOME") return home;
  // The slash is cut off with the prefix, because joining an absolute path would replace home.
  if (value.starts_with("$HOME/")) return home / value.substr(6);
  if (value.starts_with('/')) return fs::path(value);
  return std::nullopt;
}

}  // namespace

fs::path desktop_dir(const EnvLookup& env) {
  const char* home_value = env("HOME");
  const fs::path home = home_value != nullptr ? fs::path(home_value) : fs::path("/");
  const char* config_value = env("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored, as the XDG base directory rules ask.
  const fs::path config =
      config_value != nullptr && config_value[0] == '/' ? fs::path(config_value) : home / ".config";
  // A missing file yields no lines, so the default at the end applies.
  std::ifstream file(config / "user-dirs.dirs");
  std::optional<fs::path> found;
  for (std::string line; std::getline(file, line);) {
    const auto start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    std::string_view rest = std::string_view(line).substr(start);
    constexpr std::string_view key = "XDG_DESKTOP_DIR=";
    if (!rest.starts_with(key)) continue;
    rest.remove_prefix(key.size());
    const auto end = rest.find_last_not_of(" \t\r");
    if (end == std::string_view::npos) continue;
    // The loop goes on after a match, so the last usable line wins; an unusable later one leaves
    // the earlier value.
    if (auto value = user_dir_value(rest.substr(0, end + 1), home)) found = std::move(value);
  }
  return found.value_or(home / "Desktop");
}

AppFacts current_app_facts() {
  AppFacts facts;
  facts.name = std::string(utils::app::product_name);
  facts.version = std::string(utils::app::version());
  facts.os_type = "Linux";
  facts.locale = utils::locale::stored_system_locale();
  facts.desktop_dir = desktop_dir([](const char* name) { return std::getenv(name); }).string();
  return facts;
}

void add_app_facts_commands(CommandTable& table, AppFacts facts) {
  // The table is referenced only during this call, while each handler owns its value.
  const auto answer = [&table](std::string name, JsonValue value) {
    table.add(std::move(name), [value = std::move(value)](const JsonValue&, Reply reply) { reply(value); });
  };
  answer("app|name", facts.name);
  answer("app|version", facts.version);
  answer("os|type", facts.os_type);
  answer("os|locale", facts.locale ? JsonValue(*facts.locale) : JsonValue());
  answer("path|desktop_dir", facts.desktop_dir);
}

}  // namespace app::shell::services
