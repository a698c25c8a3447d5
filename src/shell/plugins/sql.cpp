/*
 * Lets the page open SQLite databases, in the data folder or in memory, and run statements on them
 * by name. The command handlers check their arguments at once and post the work to a single strand
 * on the blocking pool, so commands run one after another and off the calling thread. The plugin
 * maps each database text to a shared connection under a timed mutex, and a second mutex in each
 * connection guards its statements. A database must be loaded before the other commands can find
 * it.
 */
#include "shell/plugins/sql.h"

#include "runtime/logger.h"
#include "runtime/pools.h"
#include "runtime/timed_lock.h"
#include "shell/services/fs_scope.h"
#include "text/quoted.h"
#include "utils/path.h"

namespace app::shell::plugins::sql {
namespace {

spdlog::logger& log() { return runtime::logger_of<"app::shell::plugins::sql">(); }

using records::JsonValue;

constexpr std::string_view scheme = "sqlite:";

struct DatabaseArguments {
  std::string db;  // "sqlite:" and a file name in the data folder
};
constexpr auto describe(const DatabaseArguments*) {
  return records::record("database arguments", records::Absent::skip, records::field("db", &DatabaseArguments::db));
}

struct StatementArguments {
  std::string db;
  std::string query;
  std::optional<JsonValue::Array> values;  // bound to the statement's parameters in order
};
const JsonValue::Array& values_of(const StatementArguments& arguments) {
  // Static, so the reference stays valid after the return when no values were given. Otherwise the
  // result refers into arguments and lives only as long as they do.
  static const JsonValue::Array none;
  return arguments.values ? *arguments.values : none;
}

constexpr auto describe(const StatementArguments*) {
  using records::field;
  return records::record("statement arguments", records::Absent::skip, field("db", &StatementArguments::db),
                         field("query", &StatementArguments::query), field("values", &StatementArguments::values));
}

// The command's answer from an operation's result.
template <class T, class F>
CommandResult answer(std::expected<T, std::string> result, F to_json) {
  // An error passes through unchanged, and to_json runs only on a success.
  if (!result) return std::unexpected(std::move(result.error()));
  return to_json(std::move(*result));
}

// The rows arrive as finished JSON text, so they are marked as such instead of being parsed into a
// value and written out again.
std::expected<JsonText, std::string> rows_answer(std::expected<std::string, std::string> rows) {
  if (!rows) return std::unexpected(std::move(rows.error()));
  return JsonText{std::move(*rows)};
}

}  // namespace

// Strips the scheme and accepts a single path component: "sqlite:notes.db" gives "notes.db", while
// "sqlite:" fails for its empty name and "sqlite:../x" for its slash.
std::expected<std::string, std::string> database_file_name(std::string_view db) {
  auto refuse = [db] {
    return std::unexpected("invalid database " + text::quoted(db) +
                           ": only a plain file name inside the data folder may be opened");
  };
  if (!db.starts_with(scheme)) return refuse();
  const auto name = db.substr(scheme.size());
  if (name.empty() || name == "." || name == "..") return refuse();
  for (const char c : name) {
    // Both separators are refused on every platform. The cast keeps UTF-8 bytes from 0x80 up from
    // being negative, and so taken for control characters, where char is signed.
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) return refuse();
  }
  return std::string(name);
}

Plugin::Plugin(std::function<std::filesystem::path()> folder, std::chrono::milliseconds time_budget)
    : folder_(std::move(folder)), time_budget_(time_budget) {}

// Returns the given text, scheme included, as the name for later commands; it is also the map key.
// Loading a database that is already open gives the same answer without opening it again.
std::expected<std::string, std::string> Plugin::load(const std::string& db) {
  auto name = database_file_name(db);
  if (!name) return std::unexpected(name.error());
  {
    auto guard = runtime::lock_within(mutex_, "sql databases");
    if (!guard) return std::unexpected(guard.error());
    if (open_.contains(db)) return db;
  }
  // The map lock is not held while the database opens, so a slow open does not block lookups of
  // other databases. The in-memory name never reaches the folder.
  auto database = *name == in_memory_name ? Database::open_in_memory(time_budget_) : open_in_folder(*name);
  if (!database) return std::unexpected(database.error());
  auto connection = std::make_shared<Connection>();
  connection->database = std::move(*database);
  auto guard = runtime::lock_within(mutex_, "sql databases");
  if (!guard) return std::unexpected(guard.error());
  // Another load of the same name may have finished while the lock was free. try_emplace then
  // keeps the connection already there, and the one opened here is dropped.
  open_.try_emplace(db, std::move(connection));
  return db;
}

std::expected<std::unique_ptr<Database>, std::string> Plugin::open_in_folder(const std::string& name) {
  // The file commands' rules on the path with its links resolved: a link
  // that leads out of the folder is refused, one that stays inside is opened
  // at its target.
  const auto folder = folder_();
  auto file = services::FsScope({{folder, true}}).resolve((folder / name).native(), services::Access::write);
  if (!file) return std::unexpected("failed to open the database: " + file.error());
  return Database::open(*file, time_budget_);
}

std::expected<std::shared_ptr<Plugin::Connection>, std::string> Plugin::find(const std::string& db) {
  auto guard = runtime::lock_within(mutex_, "sql databases");
  if (!guard) return std::unexpected(guard.error());
  auto found = open_.find(db);
  if (found == open_.end()) return std::unexpected("database " + text::quoted(db) + " is not loaded");
  // The caller gets its own share of the connection, so it stays valid after the map lock is
  // released, even if a close removes the entry meanwhile.
  return found->second;
}

std::expected<ExecuteResult, std::string> Plugin::execute(const std::string& db, std::string_view query,
                                                          const JsonValue::Array& values) {
  auto connection = find(db);
  if (!connection) return std::unexpected(connection.error());
  // Statements on one connection take turns here, while the map lock stays free for work on other
  // databases.
  std::lock_guard lock((*connection)->mutex);
  return (*connection)->database->execute(query, values);
}

std::expected<std::string, std::string> Plugin::select(const std::string& db, std::string_view query,
                                                       const JsonValue::Array& values) {
  auto connection = find(db);
  if (!connection) return std::unexpected(connection.error());
  std::lock_guard lock((*connection)->mutex);
  // The byte limit is passed down to the query itself, since the answer is built there as one
  // text.
  return (*connection)->database->select(query, values, max_answer_bytes);
}

std::expected<bool, std::string> Plugin::close(const std::string& db) {
  // Declared before the lock on its mutex so that it is destroyed after it: the mutex must be
  // released before the connection holding it can go.
  std::shared_ptr<Connection> closing;
  {
    auto guard = runtime::lock_within(mutex_, "sql databases");
    if (!guard) return std::unexpected(guard.error());
    auto found = open_.find(db);
    if (found == open_.end()) return std::unexpected("database " + text::quoted(db) + " is not loaded");
    closing = std::move(found->second);
    // From here on new commands no longer find the database, although a statement that found it
    // earlier may still be running.
    open_.erase(found);
  }
  // A statement still running keeps the connection until it ends.
  std::lock_guard lock(closing->mutex);
  // Reached only once a running statement has released the connection. The database itself goes
  // when its last holder lets go of it.
  return true;
}

void register_commands(CommandTable& table) {
  // Keeps the plugin and its queue together. Handlers and queued jobs share it, so a job still
  // waiting has both even if the table is destroyed first.
  struct State {
    Plugin plugin{[] { return utils::path::Path::global().data_dir; }};
    runtime::asio::strand<runtime::asio::any_io_executor> queue{runtime::asio::make_strand(runtime::blocking_executor())};
  };
  auto state = std::make_shared<State>();
  // Runs work on the plugin's queue; the work answers. Nothing it throws escapes.
  auto queued = [state](std::function<void(Plugin&, const Reply&)> work, Reply reply) {
    runtime::asio::post(state->queue, [state, work = std::move(work), reply = std::move(reply)] {
      try {
        work(state->plugin, reply);
      } catch (const std::exception& error) {
        log().error("sql command failed: {}", error.what());
        // The page gets a fixed text, and the exception's own message goes only to the log.
        reply(std::unexpected(std::string("the SQL command failed")));
      }
    });
  };

  table.add("plugin:sql|load", [queued](const JsonValue& args, Reply reply) {
    auto arguments = read_arguments<DatabaseArguments>(args, "plugin:sql|load");
    if (!arguments) return reply(std::unexpected(arguments.error()));
    // The job takes the parsed arguments with it, because it may run after this handler has
    // returned and args is only a reference.
    queued(
        [db = std::move(arguments->db)](Plugin& plugin, const Reply& reply) {
          reply(answer(plugin.load(db), [](std::string text) { return JsonValue(std::move(text)); }));
        },
        std::move(reply));
  });
  table.add("plugin:sql|execute", [queued](const JsonValue& args, Reply reply) {
    auto arguments = read_arguments<StatementArguments>(args, "plugin:sql|execute");
    if (!arguments) return reply(std::unexpected(arguments.error()));
    queued(
        [arguments = std::move(*arguments)](Plugin& plugin, const Reply& reply) {
          reply(answer(plugin.execute(arguments.db, arguments.query, values_of(arguments)), [](ExecuteResult done) {
            // The page gets a two-element array in this order: [3,17] means 3 rows affected and 17
            // as the last insert id.
            return JsonValue(JsonValue::Array{JsonValue(done.rows_affected), JsonValue(done.last_insert_id)});
          }));
        },
        std::move(reply));
  });
  table.add("plugin:sql|select", [queued](const JsonValue& args, Reply reply) {
    auto arguments = read_arguments<StatementArguments>(args, "plugin:sql|select");
    if (!arguments) return reply(std::unexpected(arguments.error()));
    queued(
        [arguments = std::move(*arguments)](Plugin& plugin, const Reply& reply) {
          // Uses written instead of a plain reply because the rows are already JSON text.
          reply.written(rows_answer(plugin.select(arguments.db, arguments.query, values_of(arguments))));
        },
        std::move(reply));
  });
  table.add("plugin:sql|close", [queued](const JsonValue& args, Reply reply) {
    auto arguments = read_arguments<DatabaseArguments>(args, "plugin:sql|close");
    if (!arguments) return reply(std::unexpected(arguments.error()));
    queued(
        [db = std::move(arguments->db)](Plugin& plugin, const Reply& reply) {
          reply(answer(plugin.close(db), [](bool closed) { return JsonValue(closed); }));
        },
        std::move(reply));
  });
}

}  // namespace app::shell::plugins::sql
