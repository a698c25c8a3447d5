#pragma once
// What a statement of the page may do with its database. The rule is an
// allow-list: what the page's own statements need is let through, everything
// else is refused with a text that names it.
//
// Every connection is set up before its first statement:
// - turned off: FTS3 tokenizer pointers, extension loading (the C call and
//   the SQL function), triggers, views; defensive mode is on (no writable
//   schema, no journal switched off, no raw page writes) and the schema is
//   not trusted (functions and virtual tables named by a database file's
//   schema run only when harmless);
// - bounded (sqlite3_limit): a text, blob or table row at most 64 KiB, a statement's
//   text 100 000 bytes, 100 columns, expressions 100 deep, 8 terms of a
//   compound select, 32 function arguments, 100 parameters, LIKE patterns of
//   1 000 bytes, 25 000 program steps, no attached database, no worker
//   threads; and a statement stops once it has run longer than its time
//   budget (2 s), waiting for the file's lock included.
//
// A statement may (the authorizer's allow-list):
// - CREATE TABLE in the main database (with the indexes its own constraints
//   make), INSERT, UPDATE, DELETE, SELECT, and read the main database's tables;
// - call SQLite's plain scalar functions, its aggregates, and its date,
//   time and math functions (the list is in sql_gate.cpp), except trim,
//   ltrim and rtrim: their time grows with the product of their two texts'
//   lengths, inside one step that the time budget cannot interrupt.
// Everything else is refused: ATTACH and DETACH (VACUUM attaches its target
// too), PRAGMA, transactions and savepoints, DROP, ALTER, indexes, views,
// triggers, ANALYZE, REINDEX, recursive queries, every virtual table module
// (CREATE VIRTUAL TABLE, and reading a module's table such as json_each,
// dbstat or pragma_*), and every other function (load_extension,
// fts3_tokenizer, the JSON, window, full-text and sqlite_ functions). Writes
// to the schema table itself are refused by SQLite in defensive mode.
#include <chrono>
#include <cstddef>
#include <expected>
#include <set>
#include <string>

struct sqlite3;

namespace app::shell::plugins::sql {

// The longest text, blob or table row a statement may bind, make or read.
inline constexpr int max_value_bytes = 64 << 10;
inline constexpr std::chrono::milliseconds default_time_budget{2000};

class Gate {
 public:
  explicit Gate(std::chrono::milliseconds time_budget = default_time_budget) : time_budget_(time_budget) {}
  Gate(const Gate&) = delete;
  Gate& operator=(const Gate&) = delete;

  // Sets up a connection just opened; the gate must outlive it.
  std::expected<void, std::string> guard(sqlite3* handle);

  // Called before a statement is prepared: it starts the statement's time budget.
  void begin_statement();

  // The failure text of a statement SQLite refused or stopped: the gate's own
  // reason when the gate stopped it, else SQLite's message.
  std::string failure(sqlite3* handle, int rc) const;

 private:
  static int authorize(void* gate, int action, const char* first, const char* second, const char* database,
                       const char* inner);
  static int on_progress(void* gate);
  int refuse(std::string reason);
  bool is_module_table(const char* table) const;

  std::chrono::milliseconds time_budget_;
  std::chrono::steady_clock::time_point deadline_{};
  bool timed_out_ = false;
  std::string refusal_;                 // why the last statement was refused, if it was
  std::set<std::string> module_names_;  // lower case: the connection's virtual table modules
};

}  // namespace app::shell::plugins::sql
