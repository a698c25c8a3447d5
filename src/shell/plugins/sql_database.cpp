#include "shell/plugins/sql_database.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

#include <sqlite3.h>

#include "records/json.h"

namespace app::shell::plugins::sql {
namespace {

using records::JsonValue;

struct StatementCloser {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementCloser>;

std::string error_of(sqlite3* handle) { return sqlite3_errmsg(handle); }

bool only_blanks_and_comments(std::string_view rest) {
  // What follows the one statement may be blanks, a ";" or comments, nothing to run.
  while (!rest.empty()) {
    const char c = rest.front();
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ';') {
      rest.remove_prefix(1);
    } else if (rest.starts_with("--")) {
      const auto end = rest.find('\n');
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    } else if (rest.starts_with("/*")) {
      const auto end = rest.find("*/", 2);
      if (end == std::string_view::npos) return true;
      rest.remove_prefix(end + 2);
    } else {
      return false;
    }
  }
  return true;
}

std::expected<void, std::string> bind_value(sqlite3_stmt* statement, int index, const JsonValue& value) {
  int rc = SQLITE_OK;
  if (value.is_null()) {
    rc = sqlite3_bind_null(statement, index);
  } else if (const auto* b = value.as_bool()) {
    rc = sqlite3_bind_int64(statement, index, *b ? 1 : 0);
  } else if (const auto* u = value.as_unsigned()) {
    if (*u > static_cast<std::uint64_t>(INT64_MAX))
      rc = sqlite3_bind_double(statement, index, static_cast<double>(*u));
    else
      rc = sqlite3_bind_int64(statement, index, static_cast<sqlite3_int64>(*u));
  } else if (const auto* i = value.as_negative()) {
    rc = sqlite3_bind_int64(statement, index, *i);
  } else if (const auto* f = value.as_float()) {
    rc = sqlite3_bind_double(statement, index, *f);
  } else if (const auto* s = value.as_string()) {
    rc = sqlite3_bind_text64(statement, index, s->data(), s->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  } else {
    // Lists and objects are stored as their JSON text.
    const auto text = records::to_json(value);
    rc = sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  }
  if (rc != SQLITE_OK) return std::unexpected("failed to bind parameter " + std::to_string(index));
  return {};
}

// Binds every parameter of the statement by its number: "$N" and "?N" take
// values[N-1], a bare "?" its position. Named parameters and numbers without
// a value fail; so do values no parameter uses.
std::expected<void, std::string> bind_all(sqlite3_stmt* statement, const JsonValue::Array& values) {
  const int count = sqlite3_bind_parameter_count(statement);
  std::size_t highest = 0;
  for (int index = 1; index <= count; ++index) {
    const char* raw = sqlite3_bind_parameter_name(statement, index);
    std::size_t number = static_cast<std::size_t>(index);
    if (raw) {
      const std::string_view name(raw);
      const auto digits = name.substr(1);
      const auto* end = digits.data() + digits.size();
      auto parsed = std::from_chars(digits.data(), end, number);
      if ((name[0] != '$' && name[0] != '?') || digits.empty() || parsed.ec != std::errc() || parsed.ptr != end ||
          number == 0)
        return std::unexpected("unsupported parameter " + std::string(name) + ": use $1, $2 ...");
    }
    if (number > values.size())
      return std::unexpected("parameter " + std::to_string(number) + " has no value (" + std::to_string(values.size()) +
                             " given)");
    highest = std::max(highest, number);
    if (auto bound = bind_value(statement, index, values[number - 1]); !bound) return bound;
  }
  if (highest != values.size())
    return std::unexpected("the statement takes " + std::to_string(highest) + " values, " +
                           std::to_string(values.size()) + " given");
  return {};
}

std::expected<Statement, std::string> prepare(sqlite3* handle, std::string_view query,
                                              const JsonValue::Array& values) {
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  if (sqlite3_prepare_v2(handle, query.data(), static_cast<int>(query.size()), &raw, &tail) != SQLITE_OK)
    return std::unexpected(error_of(handle));
  Statement statement(raw);
  if (!statement) return std::unexpected(std::string("the query holds no statement"));
  const auto used = static_cast<std::size_t>(tail - query.data());
  if (!only_blanks_and_comments(query.substr(used)))
    return std::unexpected(std::string("only one statement may be run per call"));
  if (auto bound = bind_all(statement.get(), values); !bound) return std::unexpected(bound.error());
  return statement;
}

JsonValue column_value(sqlite3_stmt* statement, int column) {
  switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
      return JsonValue(static_cast<std::int64_t>(sqlite3_column_int64(statement, column)));
    case SQLITE_FLOAT:
      return JsonValue(sqlite3_column_double(statement, column));
    case SQLITE_TEXT: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
      return JsonValue(std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column))));
    }
    case SQLITE_BLOB: {
      // Bytes as a list of numbers, one per byte.
      const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(statement, column));
      JsonValue::Array list;
      for (int at = 0, size = sqlite3_column_bytes(statement, column); at < size; ++at)
        list.emplace_back(static_cast<std::uint64_t>(bytes[at]));
      return JsonValue(std::move(list));
    }
    default:
      return JsonValue(nullptr);
  }
}

// Pragmas that only read the schema or set this connection's own checks.
// Every other one may move files (temp_store_directory, journal_mode),
// change settings of the whole process (soft_heap_limit, threads) or break
// the file (writable_schema), so it is refused.
constexpr std::array<std::string_view, 9> harmless_pragmas{
    "foreign_key_list", "foreign_keys",  "index_info", "index_list", "integrity_check",
    "quick_check",      "table_info",    "table_xinfo", "user_version",
};

bool is_harmless_pragma(const char* name) {
  if (name == nullptr) return false;
  std::string lower(name);
  std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return std::ranges::find(harmless_pragmas, lower) != harmless_pragmas.end();
}

// Checked when a statement is prepared. Attaching is the only way a statement
// opens another file (VACUUM INTO attaches its target too).
int authorize(void*, int action, const char* first, const char*, const char*, const char*) {
  switch (action) {
    case SQLITE_ATTACH:
    case SQLITE_DETACH: return SQLITE_DENY;
    case SQLITE_PRAGMA: return is_harmless_pragma(first) ? SQLITE_OK : SQLITE_DENY;
    default: return SQLITE_OK;
  }
}

}  // namespace

std::expected<std::unique_ptr<Database>, std::string> Database::open(const std::filesystem::path& file) {
  // A link anywhere in the path is refused: the caller checked the path it resolved.
  return open_named(file.c_str(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW);
}

std::expected<std::unique_ptr<Database>, std::string> Database::open_in_memory() {
  return open_named(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MEMORY);
}

std::expected<std::unique_ptr<Database>, std::string> Database::open_named(const char* name, int flags) {
  sqlite3* handle = nullptr;
  const int rc = sqlite3_open_v2(name, &handle, flags | SQLITE_OPEN_FULLMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    std::string text = handle ? error_of(handle) : sqlite3_errstr(rc);
    sqlite3_close(handle);
    return std::unexpected("failed to open the database: " + text);
  }
  sqlite3_limit(handle, SQLITE_LIMIT_ATTACHED, 0);
  sqlite3_set_authorizer(handle, authorize, nullptr);
  sqlite3_busy_timeout(handle, 5000);
  return std::unique_ptr<Database>(new Database(handle));
}

Database::~Database() { sqlite3_close_v2(handle_); }

std::expected<ExecuteResult, std::string> Database::execute(std::string_view query, const JsonValue::Array& values) {
  auto statement = prepare(handle_, query, values);
  if (!statement) return std::unexpected(statement.error());
  // A statement that changes no row (CREATE, SELECT) reports 0, not the count
  // of an earlier statement that SQLite still remembers.
  const auto changes_before = sqlite3_total_changes64(handle_);
  int rc = SQLITE_ROW;
  while ((rc = sqlite3_step(statement->get())) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) return std::unexpected(error_of(handle_));
  const auto changed = sqlite3_total_changes64(handle_) != changes_before ? sqlite3_changes64(handle_) : 0;
  return ExecuteResult{changed, sqlite3_last_insert_rowid(handle_)};
}

std::expected<JsonValue::Array, std::string> Database::select(std::string_view query, const JsonValue::Array& values) {
  auto statement = prepare(handle_, query, values);
  if (!statement) return std::unexpected(statement.error());
  JsonValue::Array rows;
  const int columns = sqlite3_column_count(statement->get());
  int rc = SQLITE_ROW;
  while ((rc = sqlite3_step(statement->get())) == SQLITE_ROW) {
    JsonValue::Object row;
    for (int column = 0; column < columns; ++column)
      row.push_back({sqlite3_column_name(statement->get(), column), column_value(statement->get(), column)});
    rows.emplace_back(std::move(row));
  }
  if (rc != SQLITE_DONE) return std::unexpected(error_of(handle_));
  return rows;
}

}  // namespace app::shell::plugins::sql
