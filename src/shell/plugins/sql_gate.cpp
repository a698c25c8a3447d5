#include "shell/plugins/sql_gate.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>
#include <utility>

#include <sqlite3.h>

#include "text/quoted.h"

namespace app::shell::plugins::sql {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// SQLite's plain functions: scalar, aggregate, date and time, and math. A
// text or blob any of them makes is bounded by the value limit below; each
// takes time in proportion to its values, or to the product of two bounded
// ones that compare by memcmp (instr, replace). trim, ltrim and rtrim compare
// one character at a time against a set as long as the text: left out.
constexpr auto allowed_functions = std::to_array<std::string_view>({
    // scalar
    "abs",
    "changes",
    "char",
    "coalesce",
    "format",
    "glob",
    "hex",
    "ifnull",
    "iif",
    "instr",
    "last_insert_rowid",
    "length",
    "like",
    "likelihood",
    "likely",
    "lower",
    "max",
    "min",
    "nullif",
    "printf",
    "quote",
    "random",
    "randomblob",
    "replace",
    "round",
    "sign",
    "soundex",
    "substr",
    "substring",
    "total_changes",
    "typeof",
    "unicode",
    "unlikely",
    "upper",
    "zeroblob",
    // aggregate
    "avg",
    "count",
    "group_concat",
    "sum",
    "total",
    // date and time
    "date",
    "time",
    "datetime",
    "julianday",
    "unixepoch",
    "strftime",
    "current_date",
    "current_time",
    "current_timestamp",
    // math
    "acos",
    "acosh",
    "asin",
    "asinh",
    "atan",
    "atan2",
    "atanh",
    "ceil",
    "ceiling",
    "cos",
    "cosh",
    "degrees",
    "exp",
    "floor",
    "ln",
    "log",
    "log10",
    "log2",
    "mod",
    "pi",
    "pow",
    "power",
    "radians",
    "sin",
    "sinh",
    "sqrt",
    "tan",
    "tanh",
    "trunc",
});

bool is_allowed_function(const char* name) {
  return name != nullptr && std::ranges::find(allowed_functions, lower(name)) != allowed_functions.end();
}

// What each bound of a connection is set to.
constexpr std::array<std::pair<int, int>, 12> limits{{
    {SQLITE_LIMIT_LENGTH, max_value_bytes},
    {SQLITE_LIMIT_SQL_LENGTH, 100'000},
    {SQLITE_LIMIT_COLUMN, 100},
    {SQLITE_LIMIT_EXPR_DEPTH, 100},
    {SQLITE_LIMIT_COMPOUND_SELECT, 8},
    {SQLITE_LIMIT_VDBE_OP, 25'000},
    {SQLITE_LIMIT_FUNCTION_ARG, 32},
    {SQLITE_LIMIT_ATTACHED, 0},
    {SQLITE_LIMIT_LIKE_PATTERN_LENGTH, 1'000},
    {SQLITE_LIMIT_VARIABLE_NUMBER, 100},
    {SQLITE_LIMIT_TRIGGER_DEPTH, 1},
    {SQLITE_LIMIT_WORKER_THREADS, 0},
}};

// The switches of a connection: off what the page never needs, on the checks.
constexpr std::array<std::pair<int, int>, 7> switches{{
    {SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0},
    {SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0},
    {SQLITE_DBCONFIG_ENABLE_TRIGGER, 0},
    {SQLITE_DBCONFIG_ENABLE_VIEW, 0},
    {SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0},
    {SQLITE_DBCONFIG_WRITABLE_SCHEMA, 0},
    {SQLITE_DBCONFIG_DEFENSIVE, 1},
}};

bool in_main(const char* database) { return database == nullptr || std::string_view(database) == "main"; }

// How a refused action is named; nullptr for the actions checked one by one.
const char* action_name(int action) {
  switch (action) {
    case SQLITE_ATTACH:
      return "ATTACH (VACUUM attaches its target too)";
    case SQLITE_DETACH:
      return "DETACH";
    case SQLITE_TRANSACTION:
      return "a transaction";
    case SQLITE_SAVEPOINT:
      return "a savepoint";
    case SQLITE_ALTER_TABLE:
      return "ALTER TABLE";
    case SQLITE_ANALYZE:
      return "ANALYZE";
    case SQLITE_REINDEX:
      return "REINDEX";
    case SQLITE_RECURSIVE:
      return "a recursive query";
    case SQLITE_CREATE_TEMP_TABLE:
      return "a temporary table";
    case SQLITE_CREATE_VIEW:
    case SQLITE_CREATE_TEMP_VIEW:
      return "CREATE VIEW";
    case SQLITE_CREATE_TRIGGER:
    case SQLITE_CREATE_TEMP_TRIGGER:
      return "CREATE TRIGGER";
    case SQLITE_CREATE_INDEX:
    case SQLITE_CREATE_TEMP_INDEX:
      return "CREATE INDEX";
    case SQLITE_DROP_TABLE:
    case SQLITE_DROP_TEMP_TABLE:
      return "DROP TABLE";
    case SQLITE_DROP_INDEX:
    case SQLITE_DROP_TEMP_INDEX:
      return "DROP INDEX";
    case SQLITE_DROP_VIEW:
    case SQLITE_DROP_TEMP_VIEW:
      return "DROP VIEW";
    case SQLITE_DROP_TRIGGER:
    case SQLITE_DROP_TEMP_TRIGGER:
      return "DROP TRIGGER";
    case SQLITE_DROP_VTABLE:
      return "DROP of a virtual table";
    default:
      return "this kind of statement";
  }
}

}  // namespace

std::expected<void, std::string> Gate::guard(sqlite3* handle) {
  for (const auto [option, value] : switches) {
    if (sqlite3_db_config(handle, option, value, static_cast<int*>(nullptr)) != SQLITE_OK)
      return std::unexpected("failed to set up the database: " + std::string(sqlite3_errmsg(handle)));
  }
  for (const auto [limit, value] : limits) sqlite3_limit(handle, limit, value);

  // The modules this SQLite carries, read before the authorizer is in place;
  // their tables (eponymous ones need no CREATE) are refused by name.
  sqlite3_stmt* list = nullptr;
  if (sqlite3_prepare_v2(handle, "PRAGMA module_list", -1, &list, nullptr) == SQLITE_OK) {
    while (sqlite3_step(list) == SQLITE_ROW) {
      if (const auto* name = sqlite3_column_text(list, 0))
        module_names_.insert(lower(reinterpret_cast<const char*>(name)));
    }
  }
  sqlite3_finalize(list);

  sqlite3_set_authorizer(handle, &Gate::authorize, this);
  sqlite3_progress_handler(handle, 1000, &Gate::on_progress, this);
  sqlite3_busy_timeout(handle, static_cast<int>(time_budget_.count()));
  return {};
}

void Gate::begin_statement() {
  refusal_.clear();
  timed_out_ = false;
  deadline_ = std::chrono::steady_clock::now() + time_budget_;
}

std::string Gate::failure(sqlite3* handle, int rc) const {
  if (!refusal_.empty()) return "not authorized: " + refusal_ + " is not allowed";
  if (timed_out_ && (rc & 0xff) == SQLITE_INTERRUPT)
    return "interrupted: the statement ran longer than " + std::to_string(time_budget_.count()) + " ms";
  if ((rc & 0xff) == SQLITE_TOOBIG && std::string_view(sqlite3_errmsg(handle)) == "string or blob too big")
    return "string or blob too big: a text or blob may hold at most " + std::to_string(max_value_bytes) + " bytes";
  return sqlite3_errmsg(handle);
}

int Gate::refuse(std::string reason) {
  // The first refusal of a statement is the one it is told.
  if (refusal_.empty()) refusal_ = std::move(reason);
  return SQLITE_DENY;
}

bool Gate::is_module_table(const char* table) const {
  if (table == nullptr) return false;
  const auto name = lower(table);
  return name.starts_with("pragma_") || module_names_.contains(name);
}

int Gate::authorize(void* self, int action, const char* first, const char* second, const char* database, const char*) {
  auto& gate = *static_cast<Gate*>(self);
  const auto named = [](const char* text) { return app::text::quoted(text ? text : ""); };
  switch (action) {
    case SQLITE_SELECT:
      return SQLITE_OK;
    case SQLITE_READ:
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
      // The schema table is written by CREATE TABLE itself; SQLite refuses
      // a statement that writes it directly.
      if (gate.is_module_table(first)) return gate.refuse("the virtual table " + named(first));
      if (!in_main(database)) return gate.refuse("the database " + named(database));
      return SQLITE_OK;
    case SQLITE_CREATE_TABLE:
      return in_main(database) ? SQLITE_OK : gate.refuse("the database " + named(database));
    case SQLITE_CREATE_INDEX:
      // The indexes of a new table's UNIQUE and PRIMARY KEY constraints.
      if (first != nullptr && std::string_view(first).starts_with("sqlite_autoindex_") && in_main(database))
        return SQLITE_OK;
      return gate.refuse("CREATE INDEX");
    case SQLITE_FUNCTION:
      return is_allowed_function(second) ? SQLITE_OK : gate.refuse("the function " + named(second));
    case SQLITE_PRAGMA:
      return gate.refuse("PRAGMA " + app::text::quoted(lower(first ? first : "")));
    case SQLITE_CREATE_VTABLE:
      return gate.refuse("the virtual table module " + named(second));
    default:
      return gate.refuse(action_name(action));
  }
}

int Gate::on_progress(void* self) {
  auto& gate = *static_cast<Gate*>(self);
  if (std::chrono::steady_clock::now() < gate.deadline_) return 0;
  gate.timed_out_ = true;
  return 1;
}

}  // namespace app::shell::plugins::sql
