#pragma once
// One SQLite database of the page. Statements take their values through
// numbered parameters ($1, $2 ... or ?1, ?); values are bound, never written
// into the statement's text. What a statement may do, and how long and how
// large it may be, is the gate's rule (sql_gate.h).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "records/json/value.h"
#include "shell/plugins/sql_gate.h"

struct sqlite3;

namespace app::shell::plugins::sql {

struct ExecuteResult {
  std::int64_t rows_affected = 0;
  std::int64_t last_insert_id = 0;
};

class Database {
 public:
  // Opens (and creates when missing) the database file; a path through a
  // symbolic link is refused. time_budget: how long one statement may run.
  static std::expected<std::unique_ptr<Database>, std::string> open(
      const std::filesystem::path& file, std::chrono::milliseconds time_budget = default_time_budget);
  // A database that lives in memory only, gone when closed.
  static std::expected<std::unique_ptr<Database>, std::string> open_in_memory(
      std::chrono::milliseconds time_budget = default_time_budget);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // One statement; values are the page's parameter values in order ($1 is values[0]).
  std::expected<ExecuteResult, std::string> execute(std::string_view query, const records::JsonValue::Array& values);
  // One statement; its rows as the JSON text of a list of objects keyed by
  // column name, in column order (a blob as a list of its byte values). Rows
  // that would make the text longer than max_bytes fail the statement.
  std::expected<std::string, std::string> select(std::string_view query, const records::JsonValue::Array& values,
                                                 std::size_t max_bytes);

 private:
  static std::expected<std::unique_ptr<Database>, std::string> open_named(const char* name, int flags,
                                                                          std::chrono::milliseconds time_budget);
  Database(sqlite3* handle, std::chrono::milliseconds time_budget) : gate_(time_budget), handle_(handle) {}
  Gate gate_;  // declared first: it outlives the connection it watches
  sqlite3* handle_;
};

}  // namespace app::shell::plugins::sql
