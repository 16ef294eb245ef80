#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "database/LumoSqlTable.h"
#include "database/tests/DatabaseTestSupport.h"
#include "foundation/CaseFold.h"
#include "foundation/tests/LockTestSupport.h"
#include "tests/support/Eventually.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;

TEST_F(ConnectionTest, OneManagerPerFileNameIsRePointedToThePathAskedForLast) {
  const std::string other = (sandbox.Dir("second") / "TEST.db").string();
  auto mgr = DBConnectMgr(dbFile);
  EXPECT_EQ(mgr->GetDefaultConnection(), db);
  ASSERT_TRUE(db->ExecSQL("CREATE TABLE t (x INTEGER)"));

  EXPECT_EQ(DBConnectMgr(other), mgr);
  EXPECT_EQ(mgr->DBFileName(), other);
  EXPECT_TRUE(db->IsActive());
  EXPECT_EQ(db->GetFileName(), other);
  EXPECT_TRUE(db->IsEmpty("sqlite_master"));  // a new, empty file
  EXPECT_TRUE(fs::exists(other));
  EXPECT_EQ(ErrorCount(), 0u);
}

TEST_F(ConnectionTest, ResetAllClosesEveryFileAndActivationReopensIt) {
  auto mgr = DBConnectMgr(dbFile);
  DBResetAll(false);
  EXPECT_FALSE(db->IsActive());
  EXPECT_THROW(db->ExecSQL("SELECT 1"), TDBException);
  EXPECT_EQ(mgr->GetDefaultConnection(), db);  // kept, closed

  mgr->SetActiveState(true);
  EXPECT_TRUE(db->IsActive());
  EXPECT_TRUE(db->ExecSQL("SELECT 1"));

  DBResetAll(true);
  EXPECT_FALSE(db->IsActive());
  EXPECT_NE(DBConnectMgr(dbFile), mgr);  // a fresh manager
}

TEST_F(ConnectionTest, WalWhileOpenAndNoWriteAheadLogLeftAfterClose) {
  db->SetJournalModeType(TSQLJournalModeType::ttWAL);
  EXPECT_EQ(db->SynchronousType(), TSQLSynchronousType::stNormal);
  ASSERT_TRUE(db->ExecSQL("CREATE TABLE t (x INTEGER)"));
  ASSERT_TRUE(db->ExecSQL("INSERT INTO t VALUES (1)"));
  EXPECT_TRUE(fs::exists(dbFile + "-wal"));
  std::unique_ptr<TLumoSqlTable> mode;
  ASSERT_TRUE(db->ExecSQL("PRAGMA journal_mode", mode));
  EXPECT_EQ(mode->ReadStr(0), "wal");
  mode.reset();

  db->SetActiveState(false);
  EXPECT_FALSE(fs::exists(dbFile + "-wal"));
  EXPECT_EQ(db->JournalModeType(), TSQLJournalModeType::ttDelete);
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(dbFile.c_str(), &raw), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(raw, "PRAGMA journal_mode", -1, &stmt, nullptr);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "delete");
  sqlite3_finalize(stmt);
  sqlite3_close(raw);
}

TEST_F(ConnectionTest, TwoNestedLevelsSendOneBeginAndOneEnd) {
  ASSERT_TRUE(db->ExecSQL("CREATE TABLE t (x INTEGER)"));
  db->BeginTransaction("TOuter.Save", TSQLBeginTransactionType::btImmediate);
  db->BeginTransaction("TInner.Save", TSQLBeginTransactionType::btImmediate);
  EXPECT_TRUE(db->ExecSQL("INSERT INTO t VALUES (1)"));
  EXPECT_TRUE(db->EndTransaction("TInner.Save"));
  EXPECT_TRUE(db->InTransaction());
  EXPECT_TRUE(Sent("END").empty());
  EXPECT_TRUE(db->EndTransaction("TOuter.Save"));
  EXPECT_FALSE(db->InTransaction());

  EXPECT_EQ(Sent("BEGIN"), std::vector<std::string>{"BEGIN IMMEDIATE TRANSACTION;"});
  EXPECT_EQ(Sent("END"), std::vector<std::string>{"END TRANSACTION;"});
  const auto lines = WaitForText("END TRANSACTION: TOuter.Save");
  EXPECT_TRUE(Contains(lines, "BEGIN TRANSACTION: TOuter.Save"));
  EXPECT_TRUE(Contains(lines, "BEGIN TRANSACTION: TInner.Save"));
  EXPECT_TRUE(Contains(lines, "END TRANSACTION: TInner.Save"));
}

// A transaction belongs to its thread: another thread's begin, and its
// single statements, wait until it has ended, so a rollback takes back
// only the work of the thread that began it.
TEST_F(ConnectionTest, AnotherThreadWaitsUntilTheTransactionEnds) {
  ASSERT_TRUE(db->ExecSQL("CREATE TABLE t (x INTEGER)"));
  db->BeginTransaction(TSQLBeginTransactionType::btImmediate);
  std::atomic<int> step{0};
  std::thread other([&] {
    step = 1;
    EXPECT_TRUE(db->ExecSQL("INSERT INTO t VALUES (2)"));
    db->BeginTransaction(TSQLBeginTransactionType::btImmediate);
    EXPECT_EQ(db->TransactionLevels(), 1);
    EXPECT_TRUE(db->ExecSQL("INSERT INTO t VALUES (3)"));
    EXPECT_TRUE(db->EndTransaction());
    step = 2;
  });
  ASSERT_TRUE(test::Eventually([&] { return db->TransactionWaiters() == 1; }));
  EXPECT_EQ(step, 1);  // still waiting
  EXPECT_TRUE(db->ExecSQL("INSERT INTO t VALUES (1)"));
  EXPECT_TRUE(db->CancelTransaction());
  other.join();
  EXPECT_EQ(step, 2);
  std::unique_ptr<TLumoSqlTable> rows;
  ASSERT_TRUE(db->ExecSQL("SELECT group_concat(x) FROM (SELECT x FROM t ORDER BY x)", rows));
  EXPECT_EQ(rows->ReadStr(0), "2,3");
  EXPECT_EQ(Sent("BEGIN").size(), 2u);
  EXPECT_EQ(Sent("ROLLBACK").size(), 1u);
}

// A thread about to wait for another gives its levels up: what it wrote is
// committed and the other thread's statements and transactions run; then it
// holds as many levels again, the outermost of the type it began with.
TEST_F(ConnectionTest, GivenUpLevelsLetOthersInAndComeBack) {
  ASSERT_TRUE(db->ExecSQL("CREATE TABLE t (x INTEGER)"));
  db->BeginTransaction(TSQLBeginTransactionType::btImmediate);
  db->BeginTransaction(TSQLBeginTransactionType::btImmediate);
  ASSERT_TRUE(db->ExecSQL("INSERT INTO t VALUES (1)"));
  const TLumoSqlBase::TYielded yielded = db->YieldTransaction();
  EXPECT_EQ(yielded.levels, 2);
  EXPECT_TRUE(yielded.committed);
  EXPECT_EQ(db->TransactionLevels(), 0);
  std::thread other([&] {
    db->BeginTransaction(TSQLBeginTransactionType::btImmediate);
    EXPECT_TRUE(db->ExecSQL("INSERT INTO t VALUES (2)"));
    EXPECT_TRUE(db->EndTransaction());
    EXPECT_EQ(db->ExecInt("SELECT count(*) FROM t"), 2);
  });
  other.join();
  db->ResumeTransaction(yielded);
  EXPECT_EQ(db->TransactionLevels(), 2);
  ASSERT_TRUE(db->ExecSQL("INSERT INTO t VALUES (3)"));
  EXPECT_TRUE(db->CancelTransaction());
  EXPECT_TRUE(db->EndTransaction());
  std::unique_ptr<TLumoSqlTable> rows;
  ASSERT_TRUE(db->ExecSQL("SELECT group_concat(x) FROM (SELECT x FROM t ORDER BY x)", rows));
  EXPECT_EQ(rows->ReadStr(0), "1,2") << "the write before the wait stays";
  EXPECT_EQ(Sent("BEGIN"), std::vector<std::string>(3, "BEGIN IMMEDIATE TRANSACTION;"));

  // Nothing open: nothing given up, nothing begun again.
  const TLumoSqlBase::TYielded none = db->YieldTransaction();
  EXPECT_EQ(none.levels, 0);
  db->ResumeTransaction(none);
  EXPECT_EQ(db->TransactionLevels(), 0);
  EXPECT_EQ(ErrorCount(), 0u);
}

// Closing every file (sign-out) while a worker is inside a transaction: the
// close waits, and the worker can still reach its connection to finish.
TEST_F(ConnectionTest, ResetWaitsForAnOpenTransactionWhoseThreadStillFindsItsFile) {
  ASSERT_TRUE(db->ExecSQL("CREATE TABLE t (x INTEGER)"));
  std::atomic<int> step{0};
  std::thread worker([&] {
    db->BeginTransaction(TSQLBeginTransactionType::btImmediate);
    step = 1;
    while (step < 2) std::this_thread::yield();
    EXPECT_TRUE(test::Eventually(  // the reset is waiting
        [&] { return db->TransactionWaiters() == 1; }));
    auto connection = DBConnectMgr(dbFile)->GetDefaultConnection();
    EXPECT_TRUE(connection->ExecSQL("INSERT INTO t VALUES (1)"));
    EXPECT_TRUE(connection->EndTransaction());
  });
  while (step < 1) std::this_thread::yield();
  step = 2;
  DBResetAll(false);
  worker.join();
  EXPECT_FALSE(db->IsActive());
  DBConnectMgr(dbFile)->SetActiveState(true);
  EXPECT_EQ(db->ExecInt("SELECT count(*) FROM t"), 1);
}

TEST_F(ConnectionTest, GlobalTransactionWaitsForOthersAndIsExclusive) {
  db->BeginTransaction(TSQLBeginTransactionType::btImmediate);
  std::atomic<bool> began{false};
  std::thread global([&] {
    db->BeginTransaction("TDBUpdater.DoCheckUpdate", TSQLBeginTransactionType::btGlobal);
    began = true;
    EXPECT_TRUE(db->InGlobalTransaction());
    EXPECT_TRUE(db->CancelTransaction());
  });
  ASSERT_TRUE(test::Eventually([&] { return db->TransactionWaiters() == 1; }));
  EXPECT_FALSE(began);
  EXPECT_TRUE(db->EndTransaction());
  global.join();
  EXPECT_TRUE(began);
  EXPECT_EQ(Sent("BEGIN"), (std::vector<std::string>{"BEGIN IMMEDIATE TRANSACTION;",
                                                     "BEGIN EXCLUSIVE TRANSACTION;"}));
  // Every hold was given back by the cancel: a new global one begins at once.
  db->BeginTransaction(TSQLBeginTransactionType::btGlobal);
  EXPECT_TRUE(db->EndTransaction());
  EXPECT_FALSE(db->InGlobalTransaction());
}

// A commit that fails (here a deferred foreign key) leaves SQLite inside the
// transaction; it is rolled back and reported, never counted as done.
TEST_F(ConnectionTest, AFailedCommitIsRolledBackAndReported) {
  ASSERT_TRUE(db->ExecSQL("PRAGMA foreign_keys = ON"));
  ASSERT_TRUE(db->ExecSQL("CREATE TABLE p (id INTEGER PRIMARY KEY)"));
  ASSERT_TRUE(
      db->ExecSQL("CREATE TABLE c (pid INTEGER REFERENCES p(id) DEFERRABLE INITIALLY DEFERRED)"));
  db->BeginTransaction(TSQLBeginTransactionType::btImmediate);
  ASSERT_TRUE(db->ExecSQL("INSERT INTO c VALUES (7)"));
  EXPECT_FALSE(db->EndTransaction());
  EXPECT_FALSE(db->InTransaction());
  EXPECT_EQ(db->TransactionLevels(), 0);
  EXPECT_EQ(db->ExecInt("SELECT count(*) FROM c"), 0);
  EXPECT_EQ(Sent("ROLLBACK").size(), 1u);
  ASSERT_EQ(ErrorCount(), 1u);
  EXPECT_EQ(std::get<0>(errors[0]), SQLITE_CONSTRAINT);
  EXPECT_TRUE(Contains(WaitForText("rolled back"), "TLumoSqlBase.EndTransaction"));
  // The next transaction starts clean.
  db->BeginTransaction(TSQLBeginTransactionType::btImmediate);
  EXPECT_EQ(Sent("BEGIN").size(), 2u);
  EXPECT_TRUE(db->EndTransaction());
}

TEST_F(ConnectionTest, AFailedStatementIsReportedOnceAndGivesTheNeutralResult) {
  const std::string query = "SELEC x FROM nowhere";
  EXPECT_FALSE(db->ExecSQL(query));
  EXPECT_EQ(db->ExecInt("SELECT x FROM nowhere"), -1);
  ASSERT_EQ(ErrorCount(), 2u);
  EXPECT_EQ(std::get<0>(errors[0]), SQLITE_ERROR);
  EXPECT_NE(std::get<1>(errors[0]).find("syntax error"), std::string::npos);
  EXPECT_EQ(std::get<2>(errors[0]), query);
  EXPECT_EQ(std::get<2>(errors[1]), "SELECT x FROM nowhere");
  const auto lines = WaitForText("no such table: nowhere");
  EXPECT_TRUE(Contains(lines,
                       "TLumoSqlBase.ErrorMsg|||TDBException|||SQL Error [1]: \"near \"SELEC\": "
                       "syntax error\"; Query: \"SELEC x FROM nowhere\""));
}

// Another process holds the file: the statement is tried again every 100 ms
// (on the program's clock) for 10 s, then the failure is reported.
TEST_F(ConnectionTest, ABusyFileIsRetriedForTenSecondsThenReported) {
  ASSERT_TRUE(db->ExecSQL("CREATE TABLE t (x INTEGER)"));
  sqlite3_busy_timeout(db->Handle(), 1);  // the library's own wait, shortened
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(dbFile.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(
      sqlite3_exec(other, "BEGIN EXCLUSIVE; INSERT INTO t VALUES (1);", nullptr, nullptr, nullptr),
      SQLITE_OK);
  clock.ClearSleeps();
  EXPECT_FALSE(db->ExecSQL("INSERT INTO t VALUES (2)"));
  const auto sleeps = clock.Sleeps();
  EXPECT_EQ(sleeps.size(), 100u);
  EXPECT_TRUE(std::all_of(sleeps.begin(), sleeps.end(),
                          [](auto d) { return d == std::chrono::milliseconds(100); }));
  ASSERT_EQ(ErrorCount(), 1u);
  EXPECT_EQ(std::get<0>(errors[0]), SQLITE_BUSY);
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_TRUE(db->ExecSQL("INSERT INTO t VALUES (3)"));
  EXPECT_EQ(db->ExecInt("SELECT group_concat(x) FROM t"), 3);
}

// Another connection holds the file with a table "t" in it; the library's
// own wait is shortened, so the program's retries show at once.
class BusyFileTest : public ConnectionTest {
 protected:
  sqlite3* HoldTheFileElsewhere() {
    if (!db->ExecSQL("CREATE TABLE t (x INTEGER)")) return nullptr;
    sqlite3_busy_timeout(db->Handle(), 1);
    sqlite3* other = nullptr;
    if (sqlite3_open(dbFile.c_str(), &other) != SQLITE_OK ||
        sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK) {
      sqlite3_close(other);
      return nullptr;
    }
    return other;
  }
  static void LetGoElsewhere(sqlite3* other) {
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
  }
};

// Another process holds the file while a transaction begins: no level is
// left behind, and the statements that follow commit on their own.
TEST_F(BusyFileTest, ABeginThatFailsLeavesNoLevelAndRaises) {
  sqlite3* other = HoldTheFileElsewhere();
  ASSERT_NE(other, nullptr);
  EXPECT_THROW(db->BeginTransaction(TSQLBeginTransactionType::btImmediate), TDBException);
  EXPECT_EQ(db->TransactionLevels(), 0);
  EXPECT_FALSE(db->InTransaction());
  LetGoElsewhere(other);
  EXPECT_TRUE(db->ExecSQL("INSERT INTO t VALUES (1)"));
  EXPECT_FALSE(db->CancelTransaction());  // nothing to cancel
  EXPECT_EQ(db->ExecInt("SELECT count(*) FROM t"), 1);
  // The next begin works as usual.
  db->BeginTransaction(TSQLBeginTransactionType::btImmediate);
  EXPECT_TRUE(db->InTransaction());
  EXPECT_TRUE(db->CancelTransaction());
}

// A statement that ends SQLite's transaction behind the levels' back: the
// level's end cannot answer that it committed or rolled back as asked.
TEST_F(ConnectionTest, ALevelWhoseTransactionSqliteEndedAnswersFalse) {
  ASSERT_TRUE(db->ExecSQL("CREATE TABLE t (x INTEGER)"));
  for (const bool commit : {true, false}) {
    db->BeginTransaction(TSQLBeginTransactionType::btImmediate);
    ASSERT_TRUE(db->ExecSQL("INSERT INTO t VALUES (1)"));
    ASSERT_TRUE(db->ExecSQL("ROLLBACK"));
    EXPECT_FALSE(commit ? db->EndTransaction() : db->CancelTransaction()) << commit;
    EXPECT_EQ(db->TransactionLevels(), 0);
  }
  EXPECT_EQ(db->ExecInt("SELECT count(*) FROM t"), 0);
}

// Steps of nested levels: "B" begins a level, "I<n>" inserts n, "E" ends a
// level, "C" cancels one. A cancel undoes exactly the writes of its level
// and of the levels inside it; the outermost end commits the rest.
TEST_F(ConnectionTest, EachLevelCancelsExactlyItsOwnWrites) {
  struct Case {
    std::vector<std::string> steps;
    std::string kept;
  };
  const std::vector<Case> cases = {
      {{"B", "I1", "B", "I2", "C", "I3", "E"}, "1,3"},
      {{"B", "I1", "B", "I2", "E", "C"}, ""},
      {{"B", "I1", "B", "I2", "E", "E"}, "1,2"},
      {{"B", "I1", "B", "I2", "B", "I3", "E", "C", "I4", "E"}, "1,4"},
      {{"B", "B", "I1", "C", "B", "I2", "E", "E"}, "2"},
  };
  ASSERT_TRUE(db->ExecSQL("CREATE TABLE t (x INTEGER)"));
  for (const auto& c : cases) {
    ASSERT_TRUE(db->ExecSQL("DELETE FROM t"));
    std::string trace;
    for (const auto& step : c.steps) {
      trace += step + " ";
      if (step == "B") {
        db->BeginTransaction(TSQLBeginTransactionType::btImmediate);
      } else if (step == "E") {
        EXPECT_TRUE(db->EndTransaction()) << trace;
      } else if (step == "C") {
        EXPECT_TRUE(db->CancelTransaction()) << trace;
      } else {
        ASSERT_TRUE(db->ExecSQL("INSERT INTO t VALUES (" + step.substr(1) + ")"));
      }
    }
    EXPECT_EQ(db->TransactionLevels(), 0) << trace;
    EXPECT_FALSE(db->InTransaction()) << trace;
    std::unique_ptr<TLumoSqlTable> rows;
    ASSERT_TRUE(
        db->ExecSQL("SELECT ifnull(group_concat(x), '') FROM (SELECT x FROM t ORDER BY x)", rows));
    EXPECT_EQ(rows->ReadStr(0), c.kept) << trace;
  }
  EXPECT_EQ(ErrorCount(), 0u);
}

// While one thread's statement waits for a file that another process
// holds, the connection's other users go on.
TEST_F(BusyFileTest, AStatementWaitingForABusyFileHoldsNoLock) {
  sqlite3* other = HoldTheFileElsewhere();
  ASSERT_NE(other, nullptr);
  FakeClock manual(FakeClock::Mode::Manual);
  ThreadActor waiter;
  ThreadActor others;
  auto inserted = waiter.Post([&] { EXPECT_TRUE(db->ExecSQL("INSERT INTO t VALUES (1)")); });
  ASSERT_TRUE(manual.WaitForSleepers(1));
  auto went = others.Post([&] {
    db->BeginTransaction(TSQLBeginTransactionType::btDeferred);
    EXPECT_TRUE(db->EndTransaction());
    db->UpdatePreparedStatements();
  });
  EXPECT_TRUE(ThreadActor::Finishes(went));
  LetGoElsewhere(other);
  manual.Advance(std::chrono::milliseconds(100));
  EXPECT_TRUE(ThreadActor::Finishes(inserted));
  EXPECT_EQ(db->ExecInt("SELECT count(*) FROM t"), 1);
  SetClock(&clock);
}

// A close while a statement waits for a busy file: the statement fails with
// the closed connection's error instead of stepping a finalized statement.
TEST_F(BusyFileTest, AConnectionClosedWhileAStatementWaitsEndsThatStatement) {
  sqlite3* other = HoldTheFileElsewhere();
  ASSERT_NE(other, nullptr);
  FakeClock manual(FakeClock::Mode::Manual);
  ThreadActor waiter;
  auto inserted =
      waiter.Post([&] { EXPECT_THROW(db->ExecSQL("INSERT INTO t VALUES (1)"), TDBException); });
  ASSERT_TRUE(manual.WaitForSleepers(1));
  db->SetActiveState(false);
  manual.Advance(std::chrono::milliseconds(100));
  EXPECT_TRUE(ThreadActor::Finishes(inserted));
  LetGoElsewhere(other);
  SetClock(&clock);
}

TEST_F(ConnectionTest, AConstraintViolationRaisesTheDatabaseException) {
  ASSERT_TRUE(db->ExecSQL("CREATE TABLE t (id INTEGER PRIMARY KEY)"));
  ASSERT_TRUE(db->ExecSQL("INSERT INTO t VALUES (1)"));
  try {
    db->ExecSQL("INSERT INTO t VALUES (1)");
    FAIL() << "no exception";
  } catch (const TDBException& e) {
    EXPECT_NE(std::string(e.what()).find("SQL Error [19]"), std::string::npos);
    EXPECT_NE(std::string(e.what()).find("Query: \"INSERT INTO t VALUES (1)\""), std::string::npos);
  }
  ASSERT_EQ(ErrorCount(), 1u);
  EXPECT_EQ(std::get<0>(errors[0]), SQLITE_CONSTRAINT);
  EXPECT_TRUE(db->ExecSQL("INSERT INTO t VALUES (2)"));  // the connection goes on
}

TEST_F(ConnectionTest, BadInputGivesClearResults) {
  // Empty query: false, nothing reported.
  EXPECT_FALSE(db->ExecSQL(""));
  std::unique_ptr<TLumoSqlTable> cursor;
  EXPECT_FALSE(db->ExecSQL("", cursor));
  EXPECT_EQ(ErrorCount(), 0u);
  // A query without rows: no cursor, -1.
  EXPECT_FALSE(db->ExecSQL("SELECT 1 WHERE 0", cursor));
  EXPECT_EQ(cursor, nullptr);
  EXPECT_EQ(db->ExecInt64("SELECT 1 WHERE 0"), -1);
  EXPECT_EQ(ErrorCount(), 0u);

  // A file that is not a database: reported at the first statement.
  const auto junk = sandbox.WriteFile("junk/other.db", std::string(4096, 'x'));
  auto junkDb = DBConnectMgr(junk.string())->GetDefaultConnection();
  ASSERT_NE(junkDb, nullptr);
  int code = 0;
  junkDb->SetOnError([&](int c, const std::string&, const std::string&) { code = c; });
  EXPECT_FALSE(junkDb->ExecSQL("SELECT * FROM sqlite_master"));
  EXPECT_EQ(code, SQLITE_NOTADB);

  // A closed connection.
  junkDb->SetActiveState(false);
  EXPECT_THROW(junkDb->ExecSQL("SELECT 1"), TDBException);
  EXPECT_THROW(junkDb->UpdatePreparedStatements(), TDBException);
}

TEST_F(ConnectionTest, AnUnopenablePathFailsWithItsName) {
  const std::string path = (sandbox.Root() / "missing" / "deeper" / "x.db").string();
  auto mgr = DBConnectMgr(path);
  try {
    TLumoSqlBase::Create(mgr);
    FAIL() << "opened";
  } catch (const TDBException& e) {
    EXPECT_EQ(std::string(e.what()), "Fail open DB: " + path);
  }
  EXPECT_EQ(mgr->GetDefaultConnection(), nullptr);
  EXPECT_TRUE(Contains(WaitForText("Fail open DB"), "TLumoSqlConnectMgr.GetDefaultConnection"));
}

TEST_F(ConnectionTest, CollationAndUpperFollowTheProgramsCaseFold) {
  ASSERT_TRUE(db->ExecSQL("CREATE TABLE n (name TEXT COLLATE UNICODE, plain TEXT)"));
  ASSERT_TRUE(db->ExecSQL("CREATE INDEX n_name ON n (name)"));
  ASSERT_TRUE(db->ExecSQL("INSERT INTO n VALUES ('Straße', 'Straße'), ('ÉCOLE', 'ÉCOLE')"));
  EXPECT_EQ(db->ExecInt("SELECT count(*) FROM n WHERE name = 'STRASSE'"), 1);
  EXPECT_EQ(db->ExecInt("SELECT count(*) FROM n WHERE name = 'école'"), 1);
  EXPECT_EQ(db->ExecInt("SELECT count(*) FROM n WHERE plain = 'école'"), 0);

  std::unique_ptr<TLumoSqlTable> row;
  ASSERT_TRUE(db->ExecSQL("SELECT upper(NULL) IS NULL, upper(''), upper('Grüße, éa')", row));
  EXPECT_EQ(row->ReadInt(0), 1);
  EXPECT_EQ(row->ReadStr(1), "");
  EXPECT_EQ(row->ReadStr(2), CaseFold("Grüße, éa"));
  // SQL and C++ agree on which texts are equal without regard to case.
  const std::vector<std::pair<std::string, std::string>> pairs = {
      {"Grüße", "GRÜSSE"}, {"ΣΊΣΥΦΟΣ", "σίσυφος"}, {"Ǆ", "ǆ"}, {"abc", "abd"}, {"İ", "i"}};
  for (const auto& [a, b] : pairs) {
    std::unique_ptr<TLumoSqlView> view = db->CreateView("SELECT UPPER(:a) = upper(:b)");
    TViewExecution run(*view);
    view->SetParam(":a", a);
    view->SetParam(":b", b);
    ASSERT_TRUE(view->NextRecord());
    EXPECT_EQ(view->ReadInt(0) == 1, SameText(a, b)) << a << " / " << b;
  }
}

TEST_F(ConnectionTest, RowCountsBelongToTheCallingThreadsLastStatement) {
  ASSERT_TRUE(db->ExecSQL("CREATE TABLE t (id INTEGER PRIMARY KEY, x INTEGER)"));
  ASSERT_TRUE(db->ExecSQL("INSERT INTO t (x) VALUES (1), (1), (1)"));
  EXPECT_EQ(db->GetRowAffected(), 3);
  EXPECT_EQ(db->GetLastInsertRowID(), 3);
  std::thread([&] {
    EXPECT_EQ(db->GetRowAffected(), 0);
    EXPECT_TRUE(db->ExecSQL("UPDATE t SET x = 2 WHERE id = 1"));
    EXPECT_EQ(db->GetRowAffected(), 1);
  }).join();
  EXPECT_TRUE(db->ExecSQL("SELECT * FROM t"));  // a read changes nothing
  EXPECT_EQ(db->GetRowAffected(), 3);
}

TEST_F(ConnectionTest, TableHelpers) {
  std::vector<std::string> names;
  EXPECT_FALSE(db->PopulateTableNames(names));
  ASSERT_TRUE(db->ExecSQL("CREATE TABLE b (x INTEGER, y TEXT)"));
  ASSERT_TRUE(db->ExecSQL("CREATE TABLE a (x INTEGER)"));
  ASSERT_TRUE(db->PopulateTableNames(names));
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(db->IsEmpty("b"));
  EXPECT_EQ(db->GetColCount("b"), -1);
  ASSERT_TRUE(db->ExecInsertBlob("INSERT INTO b VALUES (1, ?)", std::string("\0\1\2", 3)));
  EXPECT_FALSE(db->IsEmpty("b"));
  EXPECT_EQ(db->GetColCount("b"), 2);
  std::unique_ptr<TLumoSqlTable> row;
  ASSERT_TRUE(db->ExecSQL("SELECT y FROM b", row));
  std::string bytes;
  EXPECT_EQ(row->ReadBlob(0, &bytes), 3);
  EXPECT_EQ(bytes, std::string("\0\1\2", 3));
  row.reset();
  EXPECT_TRUE(db->ClearAll());
  EXPECT_FALSE(db->PopulateTableNames(names));
  EXPECT_GT(TLumoSqlBase::GetVersion(), 3030000);
}

}  // namespace
}  // namespace vexil::test
