// Feeds arbitrary statements to the page's database through its gate, as the
// page sends them: an optional first line with the values as a JSON list,
// then the statement. Each input meets a fresh database with the page's
// tables. Nothing may crash or run past the time budget (libFuzzer's timeout
// catches a step the budget cannot interrupt), rows must come back as JSON
// of bounded size, and the database must answer the next statement.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "records/json.h"
#include "shell/plugins/sql_database.h"

namespace fuzz {

namespace records = app::records;
using app::shell::plugins::sql::Database;

void require(bool holds) {
  if (!holds) std::abort();
}

constexpr std::size_t max_rows_bytes = 1 << 20;

std::unique_ptr<Database> page_database() {
  auto database = Database::open_in_memory(std::chrono::milliseconds(200));
  require(database.has_value());
  for (const char* statement : {
           "CREATE TABLE IF NOT EXISTS db_version (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, version INTEGER NOT "
           "NULL)",
           "INSERT into db_version (version) VALUES (2)",
           "CREATE TABLE IF NOT EXISTS record (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, url TEXT, path TEXT, "
           "time INTEGER NOT NULL, contentType INTEGER NOT NULL)",
           "INSERT into record (url, path, time, contentType) VALUES ('https://h/a.yaml', 'file/a.yaml', 1, 4), "
           "('https://h/b.exe', 'installer/b.exe', 2, 6)",
       }) {
    require((*database)->execute(statement, {}).has_value());
  }
  return std::move(*database);
}

}  // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace records = app::records;
  std::string_view query(reinterpret_cast<const char*>(data), size);
  records::JsonValue::Array values;
  if (const auto line = query.find('\n'); line != std::string_view::npos) {
    if (auto read = records::from_json<records::JsonValue::Array>(query.substr(0, line))) {
      values = std::move(*read);
      query.remove_prefix(line + 1);
    }
  }
  auto database = fuzz::page_database();
  if (auto done = database->execute(query, values); !done) fuzz::require(!done.error().empty());
  if (auto rows = database->select(query, values, fuzz::max_rows_bytes)) {
    fuzz::require(rows->size() <= fuzz::max_rows_bytes);
    fuzz::require(records::from_json<records::JsonValue>(*rows).has_value());
  } else {
    fuzz::require(!rows.error().empty());
  }
  fuzz::require(database->select("SELECT count(*) AS n FROM record", {}, fuzz::max_rows_bytes).has_value());
  return 0;
}
