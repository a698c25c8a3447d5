/*
 * Drives the SQL plugin through load, execute, select and close on real SQLite databases in a
 * temporary folder, and compares results as the exact JSON or error text a caller receives. The
 * fixture builds a folder tree for the running test, points the plugin at its data subfolder and
 * loads a database with an empty record table, so a test body starts with an open connection.
 * Statements reach that connection by its name, and one helper folds a select's rows or its error
 * into a string that tables of cases can compare. The folder above data plays the outside, where
 * names, statements and links must leave nothing behind.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "records/json.h"
#include "shell/plugins/sql.h"

namespace app::shell::plugins::sql {
namespace {

namespace fs = std::filesystem;
using records::JsonValue;

class SqlPlugin : public testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep test processes running side by side out of each
    // other's folders, since both SetUp and TearDown delete the whole tree.
    root = fs::temp_directory_path() / ("morvane-sql-" + std::to_string(::getpid()) + "-" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that was killed may have left a folder with the same name behind; its download.db
    // would already hold the record table and make the CREATE TABLE below fail.
    fs::remove_all(root);
    fs::create_directories(root / "data");
    // The load has to come first, because execute works only on a loaded name. A failed ASSERT in
    // SetUp makes GoogleTest skip the test body, so no test runs without its table.
    ASSERT_TRUE(plugin.load(db).has_value());
    ASSERT_TRUE(plugin.execute(db, "CREATE TABLE record (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, url TEXT, "
                                   "path TEXT, time INTEGER NOT NULL, contentType INTEGER NOT NULL)", {}));
  }
  // Runs before the plugin member is destroyed, so the files may be removed while a connection is
  // still open. POSIX allows this: the name goes at once, the contents when the last handle
  // closes.
  void TearDown() override { fs::remove_all(root); }

  // The parse result is dereferenced unchecked, so pass only a well-formed JSON array.
  static JsonValue::Array values(std::string_view json) { return *records::from_json<JsonValue::Array>(json); }
  // Successful rows begin with "[" and failures with "error: ", so one string comparison tells the
  // two apart.
  std::string rows(std::string_view query, std::string_view json_values = "[]") {
    auto selected = plugin.select(db, query, values(json_values));
    return selected ? *selected : "error: " + selected.error();
  }

  fs::path root;
  // The lambda reads root when it is called, not when the plugin is built. At construction root is
  // still an empty path; SetUp fills it before the first load.
  Plugin plugin{[this] { return root / "data"; }};
  const std::string db = "sqlite:download.db";
};

TEST(SqlDatabaseName, OnlyPlainFileNamesInsideTheDataFolder) {
  struct Case {
    std::string db;
    std::string file;  // empty: refused
  };
  // The "sqlite:" prefix is required and what follows must be one path component. Leading dots
  // alone do no harm, so "..x.db" passes, while "." and ".." as whole names are refused, as are a
  // slash, a backslash and a control character.
  for (const auto& c : std::vector<Case>{
           {"sqlite:download.db", "download.db"},
           {"sqlite:..x.db", "..x.db"},
           {"sqlite:../x.db", ""},
           {"../x.db", ""},
           {"sqlite:..", ""},
           {"sqlite:.", ""},
           {"sqlite:", ""},
           {"sqlite:/etc/passwd", ""},
           {"sqlite:sub/x.db", ""},
           {"sqlite:..\\x.db", ""},
           {"sqlite:x\n.db", ""},
           {"download.db", ""},
           {"mysql:download.db", ""},
       }) {
    SCOPED_TRACE(c.db);
    auto name = database_file_name(c.db);
    if (c.file.empty()) {
      ASSERT_FALSE(name.has_value());
      EXPECT_NE(name.error().find("only a plain file name inside the data folder may be opened"), std::string::npos);
    } else {
      // The fallback text matches no case, so a wrongly refused name fails as a readable mismatch
      // instead of dereferencing an empty result.
      EXPECT_EQ(name.value_or("<refused>"), c.file);
    }
  }
}

TEST_F(SqlPlugin, RefusedLoadCreatesNothingOutsideTheFolder) {
  auto loaded = plugin.load("sqlite:../x.db");
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(loaded.error(), "invalid database \"sqlite:../x.db\": only a plain file name inside the data folder may be opened");
  // Seen from the data folder, "../x.db" is x.db directly under root, so this is where a file
  // would appear if the name were opened before being checked.
  EXPECT_FALSE(fs::exists(root / "x.db"));
  // The fixture's own load did create its file, which gives the missing x.db its meaning: loading
  // does write to disk.
  EXPECT_TRUE(fs::exists(root / "data" / "download.db"));
}

TEST_F(SqlPlugin, DownloadRecordsRoundTrip) {
  // The time 1700000000123 does not fit in 32 bits, so the round trip also shows that integers are
  // bound and read back at 64 bits.
  auto inserted = plugin.execute(db, "INSERT into record (url, path, time, contentType) VALUES ($1, $2, $3, $4)",
                                 values(R"(["https://h/a.yaml?sha256=ab", "file/x.yaml", 1700000000123, 4])"));
  ASSERT_TRUE(inserted.has_value()) << inserted.error();
  EXPECT_EQ(inserted->rows_affected, 1);
  EXPECT_EQ(inserted->last_insert_id, 1);
  EXPECT_EQ(rows("SELECT * from record WHERE url = $1 LIMIT 1", R"(["https://h/a.yaml?sha256=ab"])"),
            R"([{"id":1,"url":"https://h/a.yaml?sha256=ab","path":"file/x.yaml","time":1700000000123,"contentType":4}])");
  // A statement that changes nothing reports no rows, not the insert's count.
  auto created = plugin.execute(db, "CREATE TABLE IF NOT EXISTS other (id INTEGER)", {});
  ASSERT_TRUE(created.has_value());
  // SQLite's change counter keeps its value across statements other than INSERT, UPDATE and
  // DELETE, so reading it unconditionally would still give 1 here.
  EXPECT_EQ(created->rows_affected, 0);
  auto deleted = plugin.execute(db, "DELETE from record WHERE id = $1", values("[1]"));
  ASSERT_TRUE(deleted.has_value());
  EXPECT_EQ(deleted->rows_affected, 1);
  EXPECT_EQ(rows("SELECT * from record"), "[]");
}

TEST_F(SqlPlugin, ValuesAreBoundNeverSpliced) {
  // The text that would widen the query if it were spliced in is stored and matched literally.
  const std::string sly = R"(["x' OR '1'='1", "p", 1, 0])";
  ASSERT_TRUE(plugin.execute(db, "INSERT into record (url, path, time, contentType) VALUES ($1, $2, $3, $4)", values(sly)));
  ASSERT_TRUE(plugin.execute(db, "INSERT into record (url, path, time, contentType) VALUES ($1, $2, $3, $4)",
                             values(R"(["plain", "q", 2, 0])")));
  // Spliced in, this value would make the condition url = 'nothing' OR '1'='1', which holds for
  // both stored rows. Bound as a value it equals neither, hence the empty list.
  EXPECT_EQ(rows("SELECT url from record WHERE url = $1", R"(["nothing' OR '1'='1"])"), "[]");
  EXPECT_EQ(rows("SELECT url from record WHERE url = $1", R"(["x' OR '1'='1"])"), R"([{"url":"x' OR '1'='1"}])");

  struct Case {
    std::string query;
    std::string values;
    std::string expected;
  };
  // SQLite treats $1 as a name and numbers such names by first appearance, so in "SELECT $2 AS a,
  // $1 AS b" the slot of $2 is 1. Values must follow the digits in the name, giving a = "two". For
  // ?2 alone SQLite reports two parameters, the highest number used, so two values are accepted
  // there, while $1 with two values is refused.
  for (const auto& c : std::vector<Case>{
           {"SELECT $2 AS a, $1 AS b", R"(["one", "two"])", R"([{"a":"two","b":"one"}])"},
           {"SELECT $1 AS a, $1 AS b", R"([7])", R"([{"a":7,"b":7}])"},
           {"SELECT ? AS a, ? AS b", R"([1, 2])", R"([{"a":1,"b":2}])"},
           {"SELECT ?2 AS a", R"([1, 2])", R"([{"a":2}])"},
           {"SELECT $1 AS n, $2 AS t, $3 AS f, $4 AS d, $5 AS s", R"([null, true, false, -1.5, "é"])",
            R"([{"n":null,"t":1,"f":0,"d":-1.5,"s":"é"}])"},
           {"SELECT $1 AS j", R"([[1, "a"]])", R"([{"j":"[1,\"a\"]"}])"},
           {"SELECT $1, $2", R"([1])", "error: parameter 2 has no value (1 given)"},
           {"SELECT $1", R"([1, 2])", "error: the statement takes 1 values, 2 given"},
           {"SELECT $1", R"([])", "error: parameter 1 has no value (0 given)"},
           {"SELECT :name", R"([1])", "error: unsupported parameter :name: use $1, $2 ..."},
           {"SELECT $name", R"([1])", "error: unsupported parameter $name: use $1, $2 ..."},
           {"SELECT 1; DROP TABLE record", R"([])", "error: only one statement may be run per call"},
           {"SELECT 1; -- done", R"([])", R"([{"1":1}])"},
           {"SELEC 1", R"([])", "error: near \"SELEC\": syntax error"},
       }) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(rows(c.query, c.values), c.expected);
  }
  // Still the two rows inserted above: the text with DROP TABLE was refused, while a mere comment
  // after the semicolon did not count as a second statement.
  EXPECT_EQ(rows("SELECT count(*) AS n from record"), R"([{"n":2}])");
}

TEST_F(SqlPlugin, DatabasesMustBeLoadedAndCloseOnce) {
  EXPECT_EQ(plugin.load(db).value_or(""), db) << "a second load keeps the connection";
  // This row is the marker that the reload at the end must find again.
  ASSERT_TRUE(plugin.execute(db, "INSERT into record (time, contentType) VALUES (1, 0)", {}));
  EXPECT_EQ(plugin.close(db).value_or(false), true);
  auto closed = plugin.select(db, "SELECT 1", {});
  ASSERT_FALSE(closed.has_value());
  EXPECT_EQ(closed.error(), "database \"sqlite:download.db\" is not loaded");
  // The first close forgot the name, so closing again is an error rather than a quiet success.
  EXPECT_FALSE(plugin.close(db).has_value());
  // The data stays on disk for the next load.
  ASSERT_TRUE(plugin.load(db).has_value());
  EXPECT_EQ(rows("SELECT count(*) AS n from record"), R"([{"n":1}])");
}

TEST_F(SqlPlugin, StatementsReachNoOtherDatabaseFile) {
  // Lies beside the data folder and is not created by the fixture, so if it ever exists, one of
  // the statements below made it.
  const auto outside = root / "outside.db";
  const std::string target = outside.string();
  const std::string attach = "not authorized: ATTACH (VACUUM attaches its target too) is not allowed";
  struct Case {
    std::string query;
    std::string values;
    std::string error;
  };
  // The spellings vary in letter case, leading comments, line breaks, URI names and bound file
  // names, so matching the start of the query text would not catch them all. Even ':memory:' is
  // refused: the rule is about the statement, not its target.
  for (const auto& c : std::vector<Case>{
           {"ATTACH DATABASE '" + target + "' AS other", "[]", attach},
           {"attach '" + target + "' as other", "[]", attach},
           {"/* note */ AtTaCh\n  '" + target + "'\nAS \"other\"", "[]", attach},
           {"ATTACH 'file:" + target + "?mode=rwc' AS other", "[]", attach},
           {"ATTACH ':memory:' AS scratch", "[]", attach},
           {"ATTACH $1 AS other", "[\"" + target + "\"]", attach},
           {"DETACH DATABASE main", "[]", "not authorized: DETACH is not allowed"},
           {"VACUUM INTO '" + target + "'", "[]", attach},
           {"vacuum main into '" + target + "'", "[]", attach},
           {"VACUUM INTO $1", "[\"" + target + "\"]", attach},
       }) {
    SCOPED_TRACE(c.query);
    auto ran = plugin.execute(db, c.query, values(c.values));
    ASSERT_FALSE(ran.has_value());
    EXPECT_EQ(ran.error(), c.error);
    EXPECT_FALSE(fs::exists(outside));
  }
  // The database itself still works.
  EXPECT_EQ(rows("SELECT count(*) AS n from record"), R"([{"n":0}])");
}

TEST_F(SqlPlugin, NoPragmaRunsNeitherThoseThatMoveFilesNorThoseThatOnlyRead) {
  const auto elsewhere = root / "elsewhere";
  struct Case {
    std::string query;
    std::string pragma;
  };
  for (const auto& c : std::vector<Case>{
           {"PRAGMA temp_store_directory = '" + elsewhere.string() + "'", "temp_store_directory"},
           {"pragma TEMP_STORE_DIRECTORY('" + elsewhere.string() + "')", "temp_store_directory"},
           {"PRAGMA data_store_directory = '" + elsewhere.string() + "'", "data_store_directory"},
           {"PRAGMA main.journal_mode = WAL", "journal_mode"},
           {"PRAGMA mmap_size = 1048576", "mmap_size"},
           {"PRAGMA hard_heap_limit = 1", "hard_heap_limit"},
           {"PRAGMA threads = 8", "threads"},
           {"PRAGMA writable_schema = ON", "writable_schema"},
           {"PRAGMA locking_mode = EXCLUSIVE", "locking_mode"},
           {"PRAGMA table_info(record)", "table_info"},
           {"PRAGMA user_version = 3", "user_version"},
       }) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(rows(c.query), "error: not authorized: PRAGMA \"" + c.pragma + "\" is not allowed");
  }
  EXPECT_FALSE(fs::exists(elsewhere));
}

TEST_F(SqlPlugin, RowsAreWrittenAsJsonTextWithinTheirBound) {
  // Column n has no declared type, so SQLite stores what it is given unchanged, here a NULL and an
  // integer.
  ASSERT_TRUE(plugin.execute(db, "CREATE TABLE kinds (i INTEGER, f REAL, t TEXT, b BLOB, n)", {}));
  // The two rows carry both ends of the 64-bit range. A double cannot hold 9223372036854775807 and
  // would round it up by one, so the exact digits show that integers do not pass through one.
  ASSERT_TRUE(plugin.execute(db, "INSERT INTO kinds VALUES (-9223372036854775808, 0.5, $1, x'00ff7f', NULL)",
                             values(R"(["a\"\\\u0001é"])")));
  // CAST relabels the blob's bytes as text without checking them, which is how the lone 0xff gets
  // into a text value.
  ASSERT_TRUE(plugin.execute(
      db, "INSERT INTO kinds VALUES (9223372036854775807, 1.5, CAST(x'61ff62' AS TEXT), x'', 2)", {}));
  // A blob is the list of its byte values; a text or column name that is not UTF-8 is repaired.
  EXPECT_EQ(rows("SELECT 1 AS \"a\x8a\""), "[{\"a\xef\xbf\xbd\":1}]");
  EXPECT_EQ(rows("SELECT * FROM kinds"),
            R"([{"i":-9223372036854775808,"f":0.5,"t":"a\"\\\u0001é","b":[0,255,127],"n":null},)"
            R"({"i":9223372036854775807,"f":1.5,"t":"a�b","b":[],"n":2}])");

  // The size bound is an argument of Database::select that the plugin calls in these tests do not
  // pass, so this part uses a Database directly.
  auto database = *Database::open_in_memory();
  ASSERT_TRUE(database->execute("CREATE TABLE n (x)", {}));
  ASSERT_TRUE(database->execute("INSERT INTO n VALUES (1), (2), (3), (4)", {}));
  const std::string all = R"([{"x":1},{"x":2},{"x":3},{"x":4}])";
  EXPECT_EQ(database->select("SELECT x FROM n", {}, all.size()).value_or("refused"), all);
  // A row such as {"x":1} takes 7 bytes, so the whole answer takes 4 * 7 + 3 commas + 2 brackets =
  // 33. A bound of 33 is enough and 32 is not. 8 covers just the opening bracket and the first
  // row, and 0 means no room, not no limit.
  for (std::size_t bound : {all.size() - 1, std::size_t{8}, std::size_t{0}}) {
    auto refused = database->select("SELECT x FROM n", {}, bound);
    ASSERT_FALSE(refused.has_value()) << bound;
    EXPECT_EQ(refused.error(), "the selected rows are larger than " + std::to_string(bound) +
                                   " bytes, more than one answer may hold: select fewer rows or shorter values");
  }
}

TEST_F(SqlPlugin, ADatabaseLinkIsFollowedOnlyInsideTheFolder) {
  const auto outside = root / "outside.db";
  {
    // A second plugin rooted one folder higher makes a real database outside. The link's target is
    // then valid, so the refusal below cannot come from a missing or broken file.
    Plugin other{[this] { return root; }};
    ASSERT_TRUE(other.load("sqlite:outside.db").has_value());
    ASSERT_TRUE(other.execute("sqlite:outside.db", "CREATE TABLE secret (v TEXT)", {}));
  }
  fs::create_symlink(outside, root / "data" / "link.db");
  auto refused = plugin.load("sqlite:link.db");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "failed to open the database: Not allowed to write " + (root / "data" / "link.db").string());
  // A link whose target is a missing file outside creates nothing there either.
  fs::create_symlink(root / "made.db", root / "data" / "dangling.db");
  EXPECT_FALSE(plugin.load("sqlite:dangling.db").has_value());
  EXPECT_FALSE(fs::exists(root / "made.db"));

  // Inside the folder the link leads to its target.
  fs::create_symlink("download.db", root / "data" / "alias.db");
  ASSERT_TRUE(plugin.load("sqlite:alias.db").has_value());
  // The query names the fixture's record table, so it succeeds only if the alias reached
  // download.db; a newly created file would have no such table.
  EXPECT_TRUE(plugin.select("sqlite:alias.db", "SELECT count(*) FROM record", {}).has_value());

  // Opening refuses a link itself, whoever put it there after the check.
  auto direct = Database::open(root / "data" / "link.db");
  ASSERT_FALSE(direct.has_value());
  // This is SQLite's own message, unlike the "Not allowed to write" text above: calling
  // Database::open directly goes around the plugin's folder check, and the open itself still
  // refuses.
  EXPECT_EQ(direct.error(), "failed to open the database: unable to open database file");
}

TEST_F(SqlPlugin, TheMemoryNameOpensADatabaseInMemoryAndNoFile) {
  const std::string memory = "sqlite::memory:";
  ASSERT_EQ(plugin.load(memory).value_or(""), memory);
  ASSERT_TRUE(plugin.execute(memory, "CREATE TABLE t (v TEXT)", {}));
  ASSERT_TRUE(plugin.execute(memory, "INSERT INTO t (v) VALUES ($1)", values(R"(["kept"])")));
  // An in-memory database lives only as long as its connection, so reopening here would lose table
  // t and the select below would fail.
  ASSERT_EQ(plugin.load(memory).value_or(""), memory) << "a second load keeps the same database";
  auto selected = plugin.select(memory, "SELECT v FROM t", {});
  ASSERT_TRUE(selected.has_value()) << selected.error();
  EXPECT_EQ(*selected, R"([{"v":"kept"}])");
  auto attached = plugin.execute(memory, "ATTACH '" + (root / "m.db").string() + "' AS m", {});
  EXPECT_FALSE(attached.has_value());
  ASSERT_TRUE(plugin.close(memory).has_value());
  // Had the name been taken for a plain file name, a file with "memory" in its name would now lie
  // somewhere under root.
  for (const auto& entry : fs::recursive_directory_iterator(root))
    EXPECT_EQ(entry.path().filename().string().find("memory"), std::string::npos) << entry.path();
  // Closed, it is gone: a new load starts empty.
  ASSERT_TRUE(plugin.load(memory).has_value());
  EXPECT_FALSE(plugin.select(memory, "SELECT v FROM t", {}).has_value());
}

}  // namespace
}  // namespace app::shell::plugins::sql
