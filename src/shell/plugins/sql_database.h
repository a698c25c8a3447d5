#pragma once
// One SQLite database of the page. Statements take their values through
// numbered parameters ($1, $2 ... or ?1, ?); values are bound, never written
// into the statement's text. A statement reaches no other database file: no
// ATTACH and no VACUUM INTO, however spelled, are allowed; nor does it change
// where SQLite puts files or how the process runs: only a few pragmas that
// read the schema or set the connection's own checks are allowed.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "records/json/value.h"

struct sqlite3;

namespace app::shell::plugins::sql {

struct ExecuteResult {
  std::int64_t rows_affected = 0;
  std::int64_t last_insert_id = 0;
};

class Database {
 public:
  // Opens (and creates when missing) the database file; a path through a
  // symbolic link is refused.
  static std::expected<std::unique_ptr<Database>, std::string> open(const std::filesystem::path& file);
  // A database that lives in memory only, gone when closed.
  static std::expected<std::unique_ptr<Database>, std::string> open_in_memory();
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // One statement; values are the page's parameter values in order ($1 is values[0]).
  std::expected<ExecuteResult, std::string> execute(std::string_view query, const records::JsonValue::Array& values);
  // One statement; its rows as objects keyed by column name, in column order.
  std::expected<records::JsonValue::Array, std::string> select(std::string_view query,
                                                               const records::JsonValue::Array& values);

 private:
  static std::expected<std::unique_ptr<Database>, std::string> open_named(const char* name, int flags);
  explicit Database(sqlite3* handle) : handle_(handle) {}
  sqlite3* handle_;
};

}  // namespace app::shell::plugins::sql
