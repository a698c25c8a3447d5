#pragma once
// The page's SQL plugin: databases opened by a plain file name inside the data
// folder ("sqlite:download.db") or in memory ("sqlite::memory:"), each run on
// its own serial queue of the blocking pool.
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "records/json/value.h"
#include "shell/common/command_table.h"
#include "shell/plugins/sql_database.h"

namespace app::shell::plugins::sql {

// The file name a database text names: "sqlite:" + a plain file name. Absolute
// paths, folders and "." or ".." are refused, so nothing outside the data
// folder can be named; a symbolic link there is followed only when its target
// lies inside the folder too.
std::expected<std::string, std::string> database_file_name(std::string_view db);

// "sqlite::memory:" names a database in memory, as SQLite's own name does; no
// file of that name is created.
inline constexpr std::string_view in_memory_name = ":memory:";

class Plugin {
 public:
  // folder: where the databases live, asked for on each load; time_budget:
  // how long one statement may run.
  explicit Plugin(std::function<std::filesystem::path()> folder,
                  std::chrono::milliseconds time_budget = default_time_budget);

  // The same text, to be used for the other operations; loading a loaded
  // database keeps its connection.
  std::expected<std::string, std::string> load(const std::string& db);
  std::expected<ExecuteResult, std::string> execute(const std::string& db, std::string_view query,
                                                    const records::JsonValue::Array& values);
  // The rows as JSON text (Database::select), at most max_answer_bytes of it.
  std::expected<std::string, std::string> select(const std::string& db, std::string_view query,
                                                 const records::JsonValue::Array& values);
  std::expected<bool, std::string> close(const std::string& db);

 private:
  struct Connection {
    std::mutex mutex;  // one statement at a time; held only while it runs
    std::unique_ptr<Database> database;
  };
  std::expected<std::shared_ptr<Connection>, std::string> find(const std::string& db);
  std::expected<std::unique_ptr<Database>, std::string> open_in_folder(const std::string& name);

  std::function<std::filesystem::path()> folder_;
  std::chrono::milliseconds time_budget_;
  std::timed_mutex mutex_;
  std::map<std::string, std::shared_ptr<Connection>> open_;
};

// "plugin:sql|load", "|execute", "|select", "|close" over one plugin for the
// data folder; each runs off the main thread, in the order the page sent them.
void register_commands(CommandTable& table);

}  // namespace app::shell::plugins::sql
