#pragma once
// One SQLite database of the page. Statements take their values through
// numbered parameters ($1, $2 ... or ?1, ?); values are bound, never written
// into the statement's text.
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
  // Opens (and creates when missing) the database file.
  static std::expected<std::unique_ptr<Database>, std::string> open(const std::filesystem::path& file);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // One statement; values are the page's parameter values in order ($1 is values[0]).
  std::expected<ExecuteResult, std::string> execute(std::string_view query, const records::JsonValue::Array& values);
  // One statement; its rows as objects keyed by column name, in column order.
  std::expected<records::JsonValue::Array, std::string> select(std::string_view query,
                                                               const records::JsonValue::Array& values);

 private:
  explicit Database(sqlite3* handle) : handle_(handle) {}
  sqlite3* handle_;
};

}  // namespace app::shell::plugins::sql
