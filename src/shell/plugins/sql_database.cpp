/*
 * Runs single SQL statements against one SQLite connection and turns the outcome into change
 * counts or JSON text. Opening goes through one helper, which puts the connection under the gate's
 * rules before a caller receives it. Both ways of running a statement share one preparation step:
 * it restarts the gate's clock, compiles the text, refuses a second statement and binds the
 * values. They then step the statement to its end, and a step that fails is explained by the gate.
 * The gate's refusal and deadline belong to the latest statement, so statements on one connection
 * must not overlap.
 */
#include "shell/plugins/sql_database.h"

#include <algorithm>
#include <charconv>

#include <sqlite3.h>

#include "records/json.h"
#include "text/utf8.h"

namespace app::shell::plugins::sql {
namespace {

using records::JsonValue;

// Owns a compiled statement, so every early return in prepare, execute and select finalizes it.
struct StatementCloser {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementCloser>;

// Returns a copy: SQLite's own message buffer changes with later calls and is gone once the handle
// is closed.
std::string error_of(sqlite3* handle) { return sqlite3_errmsg(handle); }

bool only_blanks_and_comments(std::string_view rest) {
  // What follows the one statement may be blanks, a ";" or comments, nothing to run.
  while (!rest.empty()) {
    const char c = rest.front();
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ';') {
      rest.remove_prefix(1);
    } else if (rest.starts_with("--")) {
      const auto end = rest.find('\n');
      // A line comment with no newline after it runs to the end of the text, which leaves nothing
      // to check.
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    } else if (rest.starts_with("/*")) {
      const auto end = rest.find("*/", 2);
      // SQLite lets an unclosed block comment run to the end of the text, so nothing after it
      // could run.
      if (end == std::string_view::npos) return true;
      rest.remove_prefix(end + 2);
    } else {
      return false;
    }
  }
  return true;
}

// index is SQLite's own parameter index, counted from 1, not a position in the page's values.
std::expected<void, std::string> bind_value(sqlite3_stmt* statement, int index, const JsonValue& value) {
  int rc = SQLITE_OK;
  if (value.is_null()) {
    rc = sqlite3_bind_null(statement, index);
  } else if (const auto* b = value.as_bool()) {
    // SQLite has no boolean type; true is stored as 1 and false as 0.
    rc = sqlite3_bind_int64(statement, index, *b ? 1 : 0);
  } else if (const auto* u = value.as_unsigned()) {
    // SQLite integers are signed 64-bit. 9223372036854775807 still binds as an integer; one more
    // would turn negative in the cast, so it binds as a double and larger values may lose digits.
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
    // SQLITE_TRANSIENT makes SQLite take its own copy; text is destroyed at the end of this block,
    // before the statement is stepped.
    rc = sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  }
  // The bound is the length limit the gate set on the connection.
  if (rc == SQLITE_TOOBIG)
    return std::unexpected("parameter " + std::to_string(index) + " is longer than " + std::to_string(max_value_bytes) +
                           " bytes");
  if (rc != SQLITE_OK) return std::unexpected("failed to bind parameter " + std::to_string(index));
  return {};
}

// Binds every parameter of the statement by its number: "$N" and "?N" take
// values[N-1], a bare "?" its position. Named parameters and numbers without
// a value fail; so do values no parameter uses.
std::expected<void, std::string> bind_all(sqlite3_stmt* statement, const JsonValue::Array& values) {
  // This is the highest index, not the number of marks: "?3" alone gives 3, and indexes 1 and 2
  // then have no name and count as bare marks.
  const int count = sqlite3_bind_parameter_count(statement);
  std::size_t highest = 0;
  for (int index = 1; index <= count; ++index) {
    const char* raw = sqlite3_bind_parameter_name(statement, index);
    // SQLite treats "$N" as a name and hands out indexes in order of appearance. In "VALUES ($2,
    // $1)", index 1 is named "$2" and so takes values[1], while index 2 takes values[0].
    std::size_t number = static_cast<std::size_t>(index);
    if (raw) {
      const std::string_view name(raw);
      const auto digits = name.substr(1);
      const auto* end = digits.data() + digits.size();
      auto parsed = std::from_chars(digits.data(), end, number);
      // The digits must fill the whole name: "$1a" stops parsing at the "a" and is refused. Zero
      // is refused because number - 1 below would wrap around.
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
  // With $1 and $2 in the text and three values given, highest is 2 and the call fails.
  if (highest != values.size())
    return std::unexpected("the statement takes " + std::to_string(highest) + " values, " +
                           std::to_string(values.size()) + " given");
  return {};
}

std::expected<Statement, std::string> prepare(sqlite3* handle, Gate& gate, std::string_view query,
                                              const JsonValue::Array& values) {
  // Must come before compiling: the authorizer runs during sqlite3_prepare_v2, and a refusal left
  // from an earlier statement would otherwise be reported for this one.
  gate.begin_statement();
  // Checked here too: a text past the int range cannot be handed to SQLite.
  const auto longest = static_cast<std::size_t>(sqlite3_limit(handle, SQLITE_LIMIT_SQL_LENGTH, -1));
  if (query.size() > longest)
    return std::unexpected("statement too long: a statement may hold at most " + std::to_string(longest) + " bytes");
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  if (const int rc = sqlite3_prepare_v2(handle, query.data(), static_cast<int>(query.size()), &raw, &tail);
      rc != SQLITE_OK)
    return std::unexpected(gate.failure(handle, rc));
  Statement statement(raw);
  // SQLite reports success with a null statement when the text is empty or holds only comments.
  if (!statement) return std::unexpected(std::string("the query holds no statement"));
  // tail points just past the first statement. For "SELECT 1; SELECT 2" used is 9, and the rest, "
  // SELECT 2", is refused at its "S".
  const auto used = static_cast<std::size_t>(tail - query.data());
  if (!only_blanks_and_comments(query.substr(used)))
    return std::unexpected(std::string("only one statement may be run per call"));
  if (auto bound = bind_all(statement.get(), values); !bound) return std::unexpected(bound.error());
  return statement;
}

// Texts from SQLite need not be UTF-8 (a text cast from a blob, a column
// named by the statement's own bytes); the page gets them repaired.
void write_text(records::json::Writer& out, std::string_view text) {
  if (text::utf8::is_valid(text))
    out.string(text);
  else
    out.string(text::utf8::repaired(text));
}

// A blob's bytes as a list of numbers, one per byte.
void write_blob(records::json::Writer& out, const unsigned char* bytes, int size) {
  // The bytes 00 FF become [0,255]; an empty blob becomes [] without bytes being read.
  out.put('[');
  for (int at = 0; at < size; ++at) {
    if (at > 0) out.put(',');
    out.integer(static_cast<std::uint64_t>(bytes[at]));
  }
  out.put(']');
}

void write_column(records::json::Writer& out, sqlite3_stmt* statement, int column) {
  switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
      out.integer(static_cast<std::int64_t>(sqlite3_column_int64(statement, column)));
      break;
    case SQLITE_FLOAT:
      out.floating(sqlite3_column_double(statement, column));
      break;
    case SQLITE_TEXT: {
      // The text is fetched before its length, so the length is that of the UTF-8 form; being
      // counted, it keeps any zero byte inside the text.
      const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
      write_text(out, std::string_view(bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement, column))));
      break;
    }
    case SQLITE_BLOB:
      write_blob(out, static_cast<const unsigned char*>(sqlite3_column_blob(statement, column)),
                 sqlite3_column_bytes(statement, column));
      break;
    default:
      out.null();
  }
}

std::string too_large(std::size_t max_bytes) {
  return "the selected rows are larger than " + std::to_string(max_bytes) +
         " bytes, more than one answer may hold: select fewer rows or shorter values";
}

}  // namespace

std::expected<std::unique_ptr<Database>, std::string> Database::open(const std::filesystem::path& file,
                                                                     std::chrono::milliseconds time_budget) {
  // A link anywhere in the path is refused: the caller checked the path it resolved.
  return open_named(file.c_str(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW, time_budget);
}

std::expected<std::unique_ptr<Database>, std::string> Database::open_in_memory(std::chrono::milliseconds time_budget) {
  return open_named(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MEMORY, time_budget);
}

std::expected<std::unique_ptr<Database>, std::string> Database::open_named(const char* name, int flags,
                                                                           std::chrono::milliseconds time_budget) {
  sqlite3* handle = nullptr;
  const int rc = sqlite3_open_v2(name, &handle, flags | SQLITE_OPEN_FULLMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite usually hands back a handle even when opening fails, and it must be closed. It is
    // null when no memory was left for it; the message then comes from the code alone, and closing
    // null does nothing.
    std::string text = handle ? error_of(handle) : sqlite3_errstr(rc);
    sqlite3_close(handle);
    return std::unexpected("failed to open the database: " + text);
  }
  // The object owns the handle from here, so a failing guard closes it through the destructor. It
  // lives on the heap and is never copied, which keeps the gate's address, held by SQLite's
  // callbacks, valid.
  std::unique_ptr<Database> database(new Database(handle, time_budget));
  if (auto guarded = database->gate_.guard(handle); !guarded) return std::unexpected(guarded.error());
  return database;
}

// The body runs before the members are destroyed, so the gate is still there while the connection
// closes.
Database::~Database() { sqlite3_close_v2(handle_); }

std::expected<ExecuteResult, std::string> Database::execute(std::string_view query, const JsonValue::Array& values) {
  auto statement = prepare(handle_, gate_, query, values);
  if (!statement) return std::unexpected(statement.error());
  // A statement that changes no row (CREATE, SELECT) reports 0, not the count
  // of an earlier statement that SQLite still remembers.
  const auto changes_before = sqlite3_total_changes64(handle_);
  int rc = SQLITE_ROW;
  // Rows are discarded, but stepping goes on until the statement is finished.
  while ((rc = sqlite3_step(statement->get())) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) return std::unexpected(gate_.failure(handle_, rc));
  // After an UPDATE of 3 rows, a CREATE TABLE leaves the total unchanged and reports 0, although
  // sqlite3_changes64 would still say 3.
  const auto changed = sqlite3_total_changes64(handle_) != changes_before ? sqlite3_changes64(handle_) : 0;
  // The row id belongs to the connection: after an UPDATE it is still that of an earlier INSERT,
  // or 0 if there was none.
  return ExecuteResult{changed, sqlite3_last_insert_rowid(handle_)};
}

// A statement that yields no rows gives "[]". On any failure the text written so far is dropped.
std::expected<std::string, std::string> Database::select(std::string_view query, const JsonValue::Array& values,
                                                         std::size_t max_bytes) {
  auto statement = prepare(handle_, gate_, query, values);
  if (!statement) return std::unexpected(statement.error());
  // The rows are written as they are read: no row is held twice, as values
  // and again as text.
  records::json::Writer out;
  out.put('[');
  const int columns = sqlite3_column_count(statement->get());
  int rc = SQLITE_ROW;
  for (bool first = true; (rc = sqlite3_step(statement->get())) == SQLITE_ROW; first = false) {
    if (!first) out.put(',');
    out.put('{');
    for (int column = 0; column < columns; ++column) {
      if (column > 0) out.put(',');
      // The name is null only when SQLite runs out of memory.
      const char* name = sqlite3_column_name(statement->get(), column);
      write_text(out, name ? name : "");
      out.put(':');
      write_column(out, statement->get(), column);
      // Checked after each value rather than each row, so the text overshoots by little more than
      // one value. A 64 KiB blob can still add about 256 KiB, as a byte takes up to four
      // characters ("255,").
      if (out.text().size() > max_bytes) return std::unexpected(too_large(max_bytes));
    }
    out.put('}');
  }
  if (rc != SQLITE_DONE) return std::unexpected(gate_.failure(handle_, rc));
  out.put(']');
  // Counts the closing brackets, written after the last check in the loop, and covers a result
  // without rows.
  if (out.text().size() > max_bytes) return std::unexpected(too_large(max_bytes));
  return std::move(out.text());
}

}  // namespace app::shell::plugins::sql
