// The connection keeps its statements for reuse: prepared once per SQL
// text, run again with new values, never stale after a schema change, a
// close or a refresh, and with the same errors and roll-backs as before.
#include <sqlite3.h>

#include <string>
#include <vector>

#include "database/LumoSqlTable.h"
#include "database/tests/DatabaseTestSupport.h"

namespace vexil::test {
namespace {

using StatementCacheTest = ConnectionTest;

// Statements the library holds for the connection, kept or running.
int LiveStatements(TLumoSqlBase& db) {
  int count = 0;
  for (sqlite3_stmt* s = sqlite3_next_stmt(db.Handle(), nullptr); s;
       s = sqlite3_next_stmt(db.Handle(), s)) {
    ++count;
  }
  return count;
}

std::vector<std::string> Names(TLumoSqlBase& db, const std::string& sql, const TSqlParams& p) {
  std::vector<std::string> names;
  std::unique_ptr<TLumoSqlTable> rows;
  if (db.ExecSQL(sql, p, rows)) {
    do {
      names.push_back(rows->ReadStr("name"));
    } while (rows->NextRecord());
  }
  return names;
}

TEST_F(StatementCacheTest, TheSameTextIsPreparedOnceAndRunsWithEachCallsValues) {
  ASSERT_TRUE(db->ExecSQL("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, flag SMALLINT(1))"));
  const std::string insert = "INSERT INTO t (id, name, flag) VALUES (?, ?, ?)";
  const std::uint64_t before = db->PreparedCount();
  ASSERT_TRUE(db->ExecSQL(insert, {1, "it's", true}));
  ASSERT_TRUE(db->ExecSQL(insert, {2, "b", false}));
  ASSERT_TRUE(db->ExecSQL(insert, {3, "c", TSqlNull{}}));
  EXPECT_EQ(db->PreparedCount(), before + 1);

  // Values reach the file as bound, the last call's never stick to the next.
  const std::string byFlag = "SELECT name FROM t WHERE flag = ? ORDER BY id";
  EXPECT_EQ(Names(*db, byFlag, {true}), std::vector<std::string>{"it's"});
  EXPECT_EQ(Names(*db, byFlag, {false}), std::vector<std::string>{"b"});
  EXPECT_EQ(db->ExecInt("SELECT count(*) FROM t WHERE flag IS ?", {TSqlNull{}}), 1);
  EXPECT_EQ(db->ExecInt64("SELECT id FROM t WHERE name = ?", {"nothing"}), -1);
  EXPECT_EQ(db->PreparedCount(), before + 4);

  // Two cursors of one text at once: the second has a statement of its own,
  // and one of them is kept when both end.
  std::unique_ptr<TLumoSqlTable> first;
  std::unique_ptr<TLumoSqlTable> second;
  ASSERT_TRUE(db->ExecSQL("SELECT name FROM t WHERE id >= ? ORDER BY id", {1}, first));
  ASSERT_TRUE(db->ExecSQL("SELECT name FROM t WHERE id >= ? ORDER BY id", {2}, second));
  EXPECT_EQ(first->ReadStr(0), "it's");
  EXPECT_EQ(second->ReadStr(0), "b");
  ASSERT_TRUE(first->NextRecord());
  EXPECT_EQ(first->ReadStr(0), "b");
  const std::size_t kept = db->KeptStatements();
  first.reset();
  second.reset();
  EXPECT_EQ(db->KeptStatements(), kept + 1);
  EXPECT_EQ(Names(*db, "SELECT name FROM t WHERE id >= ? ORDER BY id", {3}),
            std::vector<std::string>{"c"});
  EXPECT_EQ(db->PreparedCount(), before + 6);

  // Statements without parameters are kept by their text too, and the
  // transaction's own statements come again at every level.
  for (int i = 0; i < 3; ++i) {
    db->BeginTransaction(TSQLBeginTransactionType::btImmediate);
    db->BeginTransaction(TSQLBeginTransactionType::btImmediate);
    EXPECT_EQ(db->ExecInt("SELECT count(*) FROM t"), 3);
    EXPECT_TRUE(db->EndTransaction());
    EXPECT_TRUE(db->EndTransaction());
  }
  EXPECT_EQ(db->PreparedCount(), before + 11);  // BEGIN, SAVEPOINT, count, RELEASE, END
  EXPECT_EQ(LiveStatements(*db), static_cast<int>(db->KeptStatements()));
  EXPECT_EQ(ErrorCount(), 0u);
}

// Statements whose values are written into their text rarely come again:
// only the most recently used are kept, the others are finalized.
TEST_F(StatementCacheTest, OnlyTheMostRecentlyUsedTextsAreKept) {
  ASSERT_TRUE(db->ExecSQL("CREATE TABLE t (x INTEGER)"));
  const std::size_t capacity = TStatementCache::kDefaultCapacity;
  for (std::size_t i = 0; i < capacity + 20; ++i) {
    ASSERT_TRUE(db->ExecSQL("INSERT INTO t VALUES (" + std::to_string(i) + ")"));
  }
  EXPECT_EQ(db->KeptStatements(), capacity);
  EXPECT_EQ(LiveStatements(*db), static_cast<int>(capacity));
  const std::uint64_t before = db->PreparedCount();
  ASSERT_TRUE(db->ExecSQL("INSERT INTO t VALUES (" + std::to_string(capacity + 19) + ")"));
  ASSERT_TRUE(db->ExecSQL("INSERT INTO t VALUES (0)"));  // pushed out long ago
  EXPECT_EQ(db->PreparedCount(), before + 1);
  EXPECT_EQ(db->ExecInt("SELECT count(*) FROM t"), static_cast<int>(capacity) + 22);

  // A lower limit finalizes the statements beyond it; none kept, every call
  // prepares its statement and leaves nothing behind.
  db->SetKeptStatementLimit(3);
  EXPECT_EQ(db->KeptStatements(), 3u);
  EXPECT_EQ(LiveStatements(*db), 3);
  db->SetKeptStatementLimit(0);
  EXPECT_EQ(LiveStatements(*db), 0);
  const std::uint64_t uncached = db->PreparedCount();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(db->ExecSQL("INSERT INTO t VALUES (?)", {i}));
  EXPECT_EQ(db->PreparedCount(), uncached + 3);
  EXPECT_EQ(db->KeptStatements(), 0u);
  EXPECT_EQ(LiveStatements(*db), 0);
}

TEST_F(StatementCacheTest, ASchemaChangeACloseOrARefreshLeavesNoStaleStatement) {
  ASSERT_TRUE(db->ExecSQL("CREATE TABLE t (a INTEGER)"));
  ASSERT_TRUE(db->ExecSQL("INSERT INTO t VALUES (?)", {1}));
  const std::string all = "SELECT * FROM t WHERE a = ?";
  std::unique_ptr<TLumoSqlTable> row;
  ASSERT_TRUE(db->ExecSQL(all, {1}, row));
  EXPECT_EQ(row->ColumnCount(), 1);
  row.reset();

  // A column added: the kept statement sees it.
  ASSERT_TRUE(db->ExecSQL("ALTER TABLE t ADD COLUMN b TEXT DEFAULT 'new'"));
  ASSERT_TRUE(db->ExecSQL(all, {1}, row));
  EXPECT_EQ(row->ColumnCount(), 2);
  EXPECT_EQ(row->ReadStr("b"), "new");
  row.reset();

  // The table made again with other columns: the rows of the new one.
  ASSERT_TRUE(db->ExecSQL("DROP TABLE t"));
  ASSERT_TRUE(db->ExecSQL("CREATE TABLE t (c TEXT, a INTEGER)"));
  ASSERT_TRUE(db->ExecSQL("INSERT INTO t VALUES ('x', 1)"));
  ASSERT_TRUE(db->ExecSQL(all, {1}, row));
  EXPECT_EQ(row->ReadStr("c"), "x");
  row.reset();

  // The table gone: the same failure a fresh preparation reports.
  ASSERT_TRUE(db->ExecSQL("DROP TABLE t"));
  EXPECT_FALSE(db->ExecSQL(all, {1}, row));
  ASSERT_EQ(ErrorCount(), 1u);
  EXPECT_EQ(std::get<0>(errors[0]), SQLITE_ERROR);
  EXPECT_NE(std::get<1>(errors[0]).find("no such table: t"), std::string::npos);
  EXPECT_EQ(std::get<2>(errors[0]), all);

  // A refresh and a close finalize every kept statement; the reopened
  // connection prepares afresh.
  ASSERT_TRUE(db->ExecSQL("CREATE TABLE u (a INTEGER)"));
  ASSERT_TRUE(db->ExecSQL("INSERT INTO u VALUES (?)", {5}));
  ASSERT_GT(db->KeptStatements(), 0u);
  db->UpdatePreparedStatements();
  EXPECT_EQ(db->KeptStatements(), 0u);
  EXPECT_EQ(LiveStatements(*db), 0);
  ASSERT_TRUE(db->ExecSQL("SELECT * FROM u WHERE a = ?", {5}, row));  // open at the close
  ASSERT_TRUE(db->ExecSQL("INSERT INTO u VALUES (?)", {6}));
  db->SetActiveState(false);
  EXPECT_FALSE(row->IsActive());
  EXPECT_EQ(db->KeptStatements(), 0u);
  db->SetActiveState(true);
  const std::uint64_t before = db->PreparedCount();
  EXPECT_EQ(db->ExecInt("SELECT sum(a) FROM u WHERE a > ?", {0}), 11);
  EXPECT_EQ(db->PreparedCount(), before + 1);
  row.reset();
  EXPECT_EQ(LiveStatements(*db), static_cast<int>(db->KeptStatements()));
}

TEST_F(StatementCacheTest, FailuresStillRollBackAndTheKeptStatementRunsOn) {
  ASSERT_TRUE(db->ExecSQL("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT NOT NULL)"));
  const std::string insert = "INSERT INTO t (id, name) VALUES (?, ?)";
  db->BeginTransaction(TSQLBeginTransactionType::btImmediate);
  ASSERT_TRUE(db->ExecSQL(insert, {1, "a"}));
  try {
    db->ExecSQL(insert, {1, "again"});
    FAIL() << "no exception";
  } catch (const TDBException& e) {
    EXPECT_NE(std::string(e.what()).find("SQL Error [19]"), std::string::npos);
    EXPECT_NE(std::string(e.what()).find("Query: \"" + insert + "\""), std::string::npos);
  }
  EXPECT_TRUE(db->CancelTransaction());
  EXPECT_EQ(db->ExecInt("SELECT count(*) FROM t"), 0);

  // Values that do not fit the statement raise before anything runs.
  EXPECT_THROW(db->ExecSQL(insert, {2}), TDBException);
  EXPECT_THROW(db->ExecSQL(insert, {2, "b", 3}), TDBException);
  EXPECT_THROW(db->ExecSQL(insert, {2, TSqlValue()}), TDBException);
  EXPECT_THROW(db->ExecSQL(insert, {2, TSqlNull{}}), TDBException);  // NOT NULL

  // The same statement goes on, with none of the failed calls' values.
  const std::uint64_t before = db->PreparedCount();
  db->BeginTransaction(TSQLBeginTransactionType::btImmediate);
  ASSERT_TRUE(db->ExecSQL(insert, {2, "b"}));
  EXPECT_TRUE(db->EndTransaction());
  EXPECT_EQ(db->PreparedCount(), before + 1);  // only the commit, its first time
  std::unique_ptr<TLumoSqlTable> row;
  ASSERT_TRUE(db->ExecSQL("SELECT id, name FROM t", row));
  EXPECT_EQ(row->ReadInt(0), 2);
  EXPECT_EQ(row->ReadStr(1), "b");
  EXPECT_FALSE(row->NextRecord());
}

}  // namespace
}  // namespace vexil::test
