// The gate of the page's database: the page's own statements run, whatever
// else a statement tries is refused with a text that names it, and no
// statement runs past its bounds. After each refusal the database answers.
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "records/json.h"
#include "shell/plugins/sql_database.h"
#include "support/temp_dir.h"

namespace app::shell::plugins::sql {
namespace {

using records::JsonValue;

// The result is taken without a check, so the text has to be a valid JSON array.
JsonValue::Array values(std::string_view json) { return *records::from_json<JsonValue::Array>(json); }

// A limit of 1 GiB for the result, far above what these statements return, so that it doesn't
// decide any outcome here.
constexpr std::size_t any_size = std::size_t{1} << 30;

// Gives each test its own in-memory database with the page's two tables, both empty, so no test
// sees rows of another.
class SqlGate : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* statement : {
             "CREATE TABLE IF NOT EXISTS db_version (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, version INTEGER "
             "NOT NULL)",
             "CREATE TABLE IF NOT EXISTS record (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, url TEXT, path TEXT, "
             "time INTEGER NOT NULL, contentType INTEGER NOT NULL)",
         }) {
      // The tables are created through the gate itself, which therefore has to let CREATE TABLE
      // through.
      auto created = database->execute(statement, {});
      ASSERT_TRUE(created.has_value()) << created.error();
    }
  }

  // The statement's rows, or "error: " and why it failed.
  std::string run(std::string_view query, std::string_view json_values = "[]") {
    // Every statement goes through select, also those that write; a statement without rows gives
    // "[]". Errors become text, so one comparison covers both outcomes.
    auto rows = database->select(query, values(json_values), any_size);
    return rows ? *rows : "error: " + rows.error();
  }

  std::unique_ptr<Database> database = *Database::open_in_memory();
};

TEST_F(SqlGate, ThePagesOwnStatementsRun) {
  struct Case {
    std::string query;
    std::string values;
    std::string rows;
  };
  // The cases share one database and build on each other, so their order matters. The version
  // inserted as 2 is read back later, the record gets id 1, is found by its url and is deleted
  // again. The table is then empty, which gives count 0, a null maximum and a join without rows.
  // Four random bytes make eight hex digits. The time 1700000000123 doesn't fit 32 bits and has to
  // come back whole. The UNIQUE column brings an automatic index, which is allowed although CREATE
  // INDEX is not.
  for (
      const auto& c : std::vector<Case>{
          {"SELECT * from db_version LIMIT 1", "[]", "[]"},
          {"INSERT into db_version (version) VALUES ($1)", "[2]", "[]"},
          {"UPDATE db_version SET version = $1", "[2]", "[]"},
          {"SELECT * from db_version LIMIT 1", "[]", R"([{"id":1,"version":2}])"},
          {"INSERT into record (url, path, time, contentType) VALUES ($1, $2, $3, $4)",
           R"(["https://h/r.yaml?sha256=ab", "file/r.yaml", 1700000000123, 4])", "[]"},
          {"SELECT * from record WHERE url = $1 LIMIT 1", R"(["https://h/r.yaml?sha256=ab"])",
           R"([{"id":1,"url":"https://h/r.yaml?sha256=ab","path":"file/r.yaml","time":1700000000123,"contentType":4}])"},
          {"DELETE from record WHERE id = $1", "[1]", "[]"},
          // SQLite's plain functions, a new table with its constraints' index, a join.
          {"SELECT count(*) AS n, max(id) AS m, coalesce(NULL, 'x') AS c, length(hex(randomblob(4))) AS h, "
           "typeof(datetime(0, 'unixepoch')) AS d, round(pi(), 2) AS p FROM record",
           "[]", R"([{"n":0,"m":null,"c":"x","h":8,"d":"text","p":3.14}])"},
          {"CREATE TABLE extra (name TEXT UNIQUE, at INTEGER DEFAULT 0)", "[]", "[]"},
          {"SELECT r.url FROM record r JOIN db_version v ON v.id = r.id WHERE r.url LIKE 'h%' ORDER BY r.id", "[]",
           "[]"},
      }) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(run(c.query, c.values), c.rows);
  }
}

TEST_F(SqlGate, WhatThePageNeverRunsIsRefusedByName) {
  const support::TempDir dir;
  // Lies in the temporary directory and must not exist yet, because its absence at the end is part
  // of the proof.
  const std::string outside = (dir.path() / "outside.db").string();
  struct Case {
    std::string query;
    std::string values;
    std::string refused;  // what the refusal names
  };
  // The third value is the middle of the error text, so each case also fixes what the refusal is
  // blamed on. Plain VACUUM is reported as ATTACH because SQLite attaches a temporary database to
  // carry it out. A virtual table is named by its module when it is created and by its own name
  // when it is queried.
  for (const auto& c : std::vector<Case>{
           // The tokenizer's pointers: read one, install one (as a literal and bound), use one.
           {"SELECT fts3_tokenizer('simple')", "[]", R"(the function "fts3_tokenizer")"},
           {"SELECT fts3_tokenizer('evil', x'4141414141414141')", "[]", R"(the function "fts3_tokenizer")"},
           {"SELECT fts3_tokenizer('evil', $1)", R"(["AAAAAAAA"])", R"(the function "fts3_tokenizer")"},
           {"CREATE VIRTUAL TABLE t USING fts3(tokenize=evil)", "[]", R"(the virtual table module "fts3")"},
           {"CREATE VIRTUAL TABLE t USING fts5(x)", "[]", R"(the virtual table module "fts5")"},
           {"SELECT load_extension('/tmp/x.so')", "[]", R"(the function "load_extension")"},
           {"SELECT json('[1]')", "[]", R"(the function "json")"},
           {"SELECT sqlite_version()", "[]", R"(the function "sqlite_version")"},
           {"SELECT trim('x', 'y')", "[]", R"(the function "trim")"},
           {"SELECT row_number() OVER () FROM record", "[]", R"(the function "row_number")"},
           // Modules' own tables, named directly.
           {"SELECT * FROM json_each('[1]')", "[]", R"(the virtual table "json_each")"},
           {"SELECT count(*) FROM dbstat", "[]", R"(the virtual table "dbstat")"},
           {"SELECT * FROM pragma_table_info('record')", "[]", R"(the virtual table "pragma_table_info")"},
           {"SELECT * FROM sqlite_stmt", "[]", R"(the virtual table "sqlite_stmt")"},
           // Other files, pragmas, and kinds of statement the page has none of.
           {"ATTACH DATABASE '" + outside + "' AS other", "[]", "ATTACH (VACUUM attaches its target too)"},
           {"ATTACH $1 AS other", "[\"" + outside + "\"]", "ATTACH (VACUUM attaches its target too)"},
           {"VACUUM INTO '" + outside + "'", "[]", "ATTACH (VACUUM attaches its target too)"},
           {"VACUUM", "[]", "ATTACH (VACUUM attaches its target too)"},
           {"DETACH DATABASE main", "[]", "DETACH"},
           {"PRAGMA writable_schema = ON", "[]", R"(PRAGMA "writable_schema")"},
           {"PRAGMA table_info(record)", "[]", R"(PRAGMA "table_info")"},
           {"PRAGMA temp_store_directory = '/tmp'", "[]", R"(PRAGMA "temp_store_directory")"},
           {"WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c", "[]",
            "a recursive query"},
           {"BEGIN", "[]", "a transaction"},
           {"SAVEPOINT a", "[]", "a savepoint"},
           {"DROP TABLE record", "[]", "DROP TABLE"},
           {"ALTER TABLE record ADD COLUMN x", "[]", "ALTER TABLE"},
           {"CREATE INDEX i ON record (url)", "[]", "CREATE INDEX"},
           {"CREATE VIEW v AS SELECT 1", "[]", "CREATE VIEW"},
           {"CREATE TRIGGER g AFTER INSERT ON record BEGIN DELETE FROM record; END", "[]", "CREATE TRIGGER"},
           {"CREATE TEMP TABLE t (x)", "[]", R"(the database "temp")"},
           {"SELECT * FROM temp.sqlite_master", "[]", R"(the database "temp")"},
           {"ANALYZE", "[]", "ANALYZE"},
       }) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(run(c.query, c.values), "error: not authorized: " + c.refused + " is not allowed");
    // The count also shows that the table survived the refused DROP and that no row came in.
    EXPECT_EQ(run("SELECT count(*) AS n FROM record"), R"([{"n":0}])") << "the database answers the next statement";
  }
  // Had VACUUM INTO run, it would have written this file.
  EXPECT_FALSE(std::filesystem::exists(outside));
}

// Creating a table makes SQLite insert into its schema table, so the gate can't forbid such writes
// as a whole. Direct writes are stopped by SQLite's own rule, which is why these errors lack the
// "not authorized" opening of the gate's refusals.
TEST_F(SqlGate, TheSchemaTableIsWrittenOnlyByCreateTable) {
  for (const char* query : {"INSERT INTO sqlite_master VALUES ('table', 'x', 'x', 0, 'CREATE TABLE x (a)')",
                            "UPDATE sqlite_master SET sql = 'CREATE TABLE record (a)' WHERE name = 'record'",
                            "DELETE FROM sqlite_master"}) {
    SCOPED_TRACE(query);
    EXPECT_EQ(run(query), "error: table sqlite_master may not be modified");
  }
}

TEST_F(SqlGate, StatementsStayWithinTheirBounds) {
  // Ten rows give the self-join below 100 pairs, and the count after each case must still be 10.
  ASSERT_EQ(run("INSERT INTO record (time, contentType) VALUES (1, 0), (2, 0), (3, 0), (4, 0), (5, 0), (6, 0), "
                "(7, 0), (8, 0), (9, 0), (10, 0)"),
            "[]");
  const std::string value_limit =
      "error: string or blob too big: a text or blob may hold at most " + std::to_string(max_value_bytes) + " bytes";
  // Each addition takes the whole expression so far as its left side, so 150 of them nest about
  // 150 levels deep, past the limit of 100. The second loop puts the same number side by side as
  // columns instead.
  std::string deep = "SELECT 1";
  for (int i = 0; i < 150; ++i) deep += " + 1";
  std::string wide = "SELECT 1";
  for (int i = 0; i < 150; ++i) wide += ", 1";
  struct Case {
    std::string query;
    std::string values;
    std::string error;
  };
  // Values can outgrow the limit in several ways. Some are asked for at once, as the 40 MiB
  // zeroblob. Others grow step by step: 30000 bytes become 60000 hex digits, and replace doubles
  // them to 120000. The group_concat joins 100 pieces of 2000 digits with 99 commas, 200099 bytes
  // in all. The bound text is one byte over and is refused by parameter number. The last statement
  // is 7 + 100001 + 1 = 100009 bytes long, nearly all of it blanks.
  for (const auto& c : std::vector<Case>{
           {"SELECT zeroblob(41943040)", "[]", value_limit},
           {"SELECT randomblob(1000000000)", "[]", value_limit},
           {"SELECT replace(hex(zeroblob(30000)), '0', '00')", "[]", value_limit},
           {"SELECT length(group_concat(hex(zeroblob(1000)))) FROM record a, record b", "[]", value_limit},
           {"INSERT INTO record (url, time, contentType) VALUES ($1, 1, 0)",
            "[\"" + std::string(max_value_bytes + 1, 'u') + "\"]",
            "error: parameter 1 is longer than " + std::to_string(max_value_bytes) + " bytes"},
           {deep, "[]", "error: Expression tree is too large (maximum depth 100)"},
           {wide, "[]", "error: too many columns in result set"},
           {"SELECT 1 UNION SELECT 2 UNION SELECT 3 UNION SELECT 4 UNION SELECT 5 UNION SELECT 6 UNION SELECT 7 "
            "UNION SELECT 8 UNION SELECT 9",
            "[]", "error: too many terms in compound SELECT"},
           {"SELECT 1 WHERE 'a' LIKE '" + std::string(2000, '%') + "'", "[]",
            "error: LIKE or GLOB pattern too complex"},
           {"SELECT " + std::string(100'001, ' ') + "1", "[]",
            "error: statement too long: a statement may hold at most 100000 bytes"},
       }) {
    // Some queries run to thousands of characters, so the trace shows their beginning.
    SCOPED_TRACE(c.query.substr(0, 80));
    // Cutting 40 characters behind the expected length still makes extra text fail the comparison,
    // but keeps an unexpectedly long result out of the failure message.
    EXPECT_EQ(run(c.query, c.values).substr(0, c.error.size() + 40), c.error);
    EXPECT_EQ(run("SELECT count(*) AS n FROM record"), R"([{"n":10}])");
  }
}

TEST(SqlGateTime, AStatementStopsAtItsTimeBudgetAndTheNextOneRuns) {
  // A budget of 200 ms keeps the test short, and the same number has to appear in the error text.
  auto database = *Database::open_in_memory(std::chrono::milliseconds(200));
  ASSERT_TRUE(database->execute("CREATE TABLE n (x INTEGER)", {}));
  ASSERT_TRUE(database->execute("INSERT INTO n VALUES (1), (2), (3), (4), (5), (6), (7), (8), (9), (10)", {}));
  // Ten rows to the tenth power: far longer than the budget.
  const std::string endless =
      "SELECT count(*) FROM n a, n b, n c, n d, n e, n f, n g, n h, n i, n j WHERE a.x + j.x > 0";
  // The second round shows that the budget starts afresh for each statement: an interrupted one
  // must neither stop the count that follows nor shorten the next long query.
  for (int round = 0; round < 2; ++round) {
    auto stopped = database->select(endless, {}, any_size);
    ASSERT_FALSE(stopped.has_value());
    EXPECT_EQ(stopped.error(), "interrupted: the statement ran longer than 200 ms");
    auto next = database->select("SELECT count(*) AS n FROM n", {}, any_size);
    ASSERT_TRUE(next.has_value()) << next.error();
    EXPECT_EQ(*next, R"([{"n":10}])");
  }
}

TEST(SqlGateFile, WhatADatabaseFileCarriesDoesNotRun) {
  // A file whose schema brings a trigger and a view, as a file put in place
  // of the page's database could: neither runs.
  const support::TempDir dir;
  const auto file = dir.path() / "download.db";
  {
    // The file is made with SQLite directly, because the gate refuses to create triggers and
    // views.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw,
                           "CREATE TABLE record (url TEXT); CREATE TABLE seen (url TEXT);"
                           "CREATE TRIGGER copy AFTER INSERT ON record BEGIN INSERT INTO seen VALUES (new.url); END;"
                           "CREATE VIEW leak AS SELECT 1 AS p;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // Closed before the gate opens the same file, so that the two connections don't overlap.
    sqlite3_close(raw);
  }
  auto database = *Database::open(file);
  // The insert itself has to succeed. With the trigger active it would also put a row into seen,
  // so a count of 0 there shows that the trigger stayed quiet.
  ASSERT_TRUE(database->execute("INSERT INTO record VALUES ('u')", {}));
  EXPECT_EQ(*database->select("SELECT count(*) AS n FROM seen", {}, any_size), R"([{"n":0}])") << "no trigger ran";
  // The view selects a constant and reads no table, so the error can only come from the use of the
  // view itself.
  auto view = database->select("SELECT * FROM leak", {}, any_size);
  ASSERT_FALSE(view.has_value());
  EXPECT_EQ(view.error(), "access to view \"leak\" prohibited");
}

}  // namespace
}  // namespace app::shell::plugins::sql
