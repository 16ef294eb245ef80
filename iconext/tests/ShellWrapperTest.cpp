// The shell extension's build of the SQLite wrapper, where it differs from
// the program's: silent, its own pool keys, its misuse texts.
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <tuple>

#include <gtest/gtest.h>

#include "database/LumoSqlBase.h"
#include "database/LumoSqlConnectMgr.h"
#include "database/LumoSqlTable.h"
#include "tests/support/FakeClock.h"
#include "tests/support/Sandbox.h"

namespace vexil::osmira {
namespace {

namespace fs = std::filesystem;
using Error = std::tuple<int, std::string, std::string>;

// A database file made with the library itself, so that the extension's
// build (which never makes one) can open it.
std::string MakeDatabase(const fs::path& file, const std::string& sql) {
  fs::create_directories(file.parent_path());
  sqlite3* raw = nullptr;
  EXPECT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
  sqlite3_close(raw);
  return file.string();
}

class ShellWrapperTest : public test::SandboxTest {
 protected:
  ShellWrapperTest() {
    dbFile = MakeDatabase(sandbox.Dir("data") / "overlay.db", "CREATE TABLE t (x)");
    db = DBConnectMgr(dbFile)->GetNewConnection();
    db->SetOnError([this](int code, const std::string& text, const std::string& query) {
      errors.emplace_back(code, text, query);
    });
  }
  ~ShellWrapperTest() override {
    db.reset();
    DBResetAll(true);
  }

  // The message of the TDBException `run` raises; empty when none.
  template <class F>
  static std::string Raised(F&& run) {
    try {
      run();
    } catch (const TDBException& e) {
      return e.what();
    }
    return {};
  }

  std::string dbFile;
  std::shared_ptr<TLumoSqlBase> db;
  std::vector<Error> errors;
};

TEST_F(ShellWrapperTest, ManagersAreKeptByTheFullPathComparedExactly) {
  const std::string second = MakeDatabase(sandbox.Dir("other") / "OVERLAY.DB", "SELECT 1");
  const std::string third = MakeDatabase(sandbox.Dir("other") / "overlay.db", "SELECT 1");
  const auto first = DBConnectMgr(dbFile);
  EXPECT_EQ(DBConnectMgr(dbFile), first);
  for (const std::string& path : {second, third}) {
    const auto mgr = DBConnectMgr(path);
    EXPECT_NE(mgr, first) << path;
    EXPECT_EQ(mgr->DBFileName(), path);
  }
  EXPECT_NE(DBConnectMgr(second), DBConnectMgr(third));
  // Asking for the others closed nothing of the first.
  EXPECT_EQ(first->DBFileName(), dbFile);
  EXPECT_TRUE(db->IsActive());
  EXPECT_TRUE(db->ExecSQL("INSERT INTO t VALUES (1)"));
}

TEST_F(ShellWrapperTest, AMissingFileIsNeitherMadeNorRaisedAndEveryStatementFails) {
  const std::string missing = (sandbox.Root() / "nowhere" / "overlay.db").string();
  const auto closed = DBConnectMgr(missing)->GetNewConnection();
  EXPECT_FALSE(closed->IsActive());
  EXPECT_FALSE(fs::exists(missing));
  EXPECT_EQ(Raised([&] { closed->CreateView("SELECT 1"); }), "Active = false");
}

// Every misuse has its own text; the extension's cursors know only the
// connection's state.
TEST_F(ShellWrapperTest, MisuseRaisesTheWrappersTexts) {
  ASSERT_TRUE(db->ExecSQL("CREATE TABLE u (y)"));
  auto view = db->CreateView("SELECT x FROM t WHERE x = :p OR x = ?2");
  std::unique_ptr<TLumoSqlTable> row;
  ASSERT_TRUE(db->ExecSQL("SELECT 1 AS one", row));
  auto dropped = db->CreateView("SELECT y FROM u");
  dropped->SetActiveState(false);
  ASSERT_TRUE(db->ExecSQL("DROP TABLE u"));

  const std::pair<std::string, std::function<void()>> cases[] = {
      {"Fail create view: \"SELECT nothing FROM nowhere\"",
       [&] { db->CreateView("SELECT nothing FROM nowhere"); }},
      {"Parameter \":q\" not found in view", [&] { view->SetParam(":q", 1); }},
      {"Parameter \"3\" not found for view", [&] { view->SetParam(3, 1); }},
      {"Invalid value type for parameter \"1\"", [&] { view->SetParam(":p", TSqlValue()); }},
      {"Field \"two\" not found", [&] { row->GetValue("two"); }},
      {"Fail update view: \"SELECT y FROM u\"", [&] { dropped->SetActiveState(true); }},
  };
  for (const auto& [text, run] : cases) EXPECT_EQ(Raised(run), text);

  db->SetActiveState(false);
  EXPECT_EQ(Raised([&] { db->CreateView("SELECT 1"); }), "Active = false");
  EXPECT_EQ(Raised([&] { view->BeginExecute(); }), "Linked DB not active");
  EXPECT_EQ(Raised([&] { view->NextRecord(); }), "Linked DB not active");
  EXPECT_EQ(Raised([&] { row->ReadInt(0); }), "Linked DB not active");
}

// The binding of each kind of value, read back with its SQL type.
TEST_F(ShellWrapperTest, ParametersBindByTheirKind) {
  auto view = db->CreateView("SELECT typeof(:v) || ':' || ifnull(:v, 'NULL')");
  const std::pair<TSqlValue, std::string> cases[] = {
      {TSqlValue(short{-3}), "integer:-3"},
      {TSqlValue(std::uint8_t{200}), "integer:200"},
      {TSqlValue(std::int64_t{1} << 40), "integer:1099511627776"},
      {TSqlValue(std::uint32_t{4000000000u}), "integer:4000000000"},
      {TSqlValue(2.5), "real:2.5"},
      {TSqlValue(1.5f), "real:1.5"},
      {TSqlValue(TSqlDate{45658.5}), "text:2025-01-01 12:00:00"},
      {TSqlValue(TSqlDate{0}), "text:"},
      {TSqlValue(true), "text:-1"},
      {TSqlValue(false), "text:0"},
      {TSqlValue("a'b \xC3\xA9"), "text:a'b \xC3\xA9"},
      {TSqlValue(TSqlNull{}), "null:NULL"},
  };
  for (const auto& [value, expected] : cases) {
    TViewExecution run(*view);
    view->SetParam(":v", value);
    ASSERT_TRUE(view->NextRecord());
    EXPECT_EQ(view->ReadStr(0), expected);
  }
  EXPECT_TRUE(errors.empty());
}

// An SQL error reaches the handler alone; only the handler's own answer to a
// constraint violation goes on to the caller.
TEST_F(ShellWrapperTest, SqlErrorsReachTheHandlerOnly) {
  EXPECT_FALSE(db->ExecSQL("SELECT x FROM nowhere"));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(std::get<0>(errors[0]), SQLITE_ERROR);
  EXPECT_EQ(std::get<2>(errors[0]), "SELECT x FROM nowhere");

  ASSERT_TRUE(db->ExecSQL("CREATE TABLE k (x PRIMARY KEY)"));
  ASSERT_TRUE(db->ExecSQL("INSERT INTO k VALUES (1)"));
  db->SetOnError([](int code, const std::string&, const std::string&) {
    throw std::runtime_error("handler " + std::to_string(code));
  });
  EXPECT_NO_THROW(EXPECT_FALSE(db->ExecSQL("SELECT x FROM nowhere")));
  try {
    db->ExecSQL("INSERT INTO k VALUES (1)");
    ADD_FAILURE() << "the constraint violation did not raise";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "handler 19");
  }
}

TEST_F(ShellWrapperTest, UpperIsTheOneFoldAndAnEmptyTextGivesNull) {
  const std::pair<std::string, std::string> cases[] = {
      {"upper(NULL)", "NULL"},
      {"upper('')", "NULL"},
      {"upper('abc')", "ABC"},
      {"upper('\xC3\xA4\xC3\xB6\xC3\xBC')", "\xC3\x84\xC3\x96\xC3\x9C"},
      {"upper('stra\xC3\x9F"
       "e')",
       "STRASSE"},
  };
  for (const auto& [expr, expected] : cases) {
    std::unique_ptr<TLumoSqlTable> row;
    ASSERT_TRUE(db->ExecSQL("SELECT ifnull(" + expr + ", 'NULL')", row)) << expr;
    EXPECT_EQ(row->ReadStr(0), expected) << expr;
  }
  std::unique_ptr<TLumoSqlTable> row;
  ASSERT_TRUE(
      db->ExecSQL("SELECT 'stra\xC3\x9F"
                  "e' = 'STRASSE' COLLATE UNICODE",
                  row));
  EXPECT_EQ(row->ReadInt(0), 1);
}

TEST_F(ShellWrapperTest, MemoryJournalRunsTheSynchronousPragmaToo) {
  db->SetJournalModeType(TSQLJournalModeType::ttMemory);
  EXPECT_EQ(db->JournalModeType(), TSQLJournalModeType::ttMemory);
  EXPECT_EQ(db->SynchronousType(), TSQLSynchronousType::stFull);
  std::unique_ptr<TLumoSqlTable> mode;
  ASSERT_TRUE(db->ExecSQL("PRAGMA journal_mode", mode));
  EXPECT_EQ(mode->ReadStr(0), "memory");
}

// Closing finalizes the views' statements before the handle: the close
// succeeds (no "unfinalized statements" report) and the file is let go.
TEST_F(ShellWrapperTest, ClosingFinalizesOpenViewsFirst) {
  auto first = db->CreateView("SELECT x FROM t");
  auto second = db->CreateView("SELECT count(*) FROM t");
  first->BeginExecute();
  first->NextRecord();
  first->EndExecute();
  db->SetActiveState(false);
  EXPECT_TRUE(errors.empty());
  EXPECT_FALSE(first->IsActive());
  EXPECT_FALSE(second->IsActive());
  // Nothing holds the file: another connection may replace it.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(dbFile.c_str(), &other), SQLITE_OK);
  EXPECT_EQ(
      sqlite3_exec(other, "BEGIN EXCLUSIVE; DROP TABLE t; COMMIT;", nullptr, nullptr, nullptr),
      SQLITE_OK);
  sqlite3_close(other);
}

// Closing with a transaction of the closing thread still open keeps none of
// its work.
TEST_F(ShellWrapperTest, ClosingRollsBackAnOpenTransaction) {
  db->BeginTransaction(TSQLBeginTransactionType::btImmediate);
  ASSERT_TRUE(db->ExecSQL("INSERT INTO t VALUES (1)"));
  db->SetActiveState(false);
  db->SetActiveState(true);
  EXPECT_EQ(db->ExecInt("SELECT count(*) FROM t"), 0);
  EXPECT_FALSE(db->InTransaction());
}

// Another process holds the file for writing: the step is tried again every
// 100 ms of the program's clock, gives up after 10 s and yields no row.
TEST_F(ShellWrapperTest, ABusyFileIsRetriedForTenSecondsThenGivesNoRow) {
  // Prepared while the file is free: the schema is known before the lock.
  auto view = db->CreateView("SELECT count(*) FROM t");
  int ready[2];
  int release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  const pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    close(release[1]);
    sqlite3* other = nullptr;
    const bool locked = sqlite3_open(dbFile.c_str(), &other) == SQLITE_OK &&
                        sqlite3_exec(other, "BEGIN EXCLUSIVE; INSERT INTO t VALUES (9);", nullptr,
                                     nullptr, nullptr) == SQLITE_OK;
    const char answer = locked ? 1 : 0;
    (void)!write(ready[1], &answer, 1);
    char ignored;
    (void)!read(release[0], &ignored, 1);  // returns when the test closes its end
    _exit(0);
  }
  close(release[0]);
  close(ready[1]);
  // The holder ends with the test, whatever the test's outcome.
  struct Release {
    int fd;
    pid_t child;
    void Now() {
      if (fd < 0) return;
      close(fd);
      fd = -1;
      int status = 0;
      waitpid(child, &status, 0);
    }
    ~Release() { Now(); }
  } holderRun{release[1], holder};
  char locked = 0;
  ASSERT_EQ(read(ready[0], &locked, 1), 1);
  close(ready[0]);
  ASSERT_EQ(locked, 1);

  {
    test::FakeClock clock;
    sqlite3_busy_timeout(db->Handle(), 1);  // the library's own wait, shortened
    {
      TViewExecution run(*view);
      EXPECT_FALSE(view->NextRecord());
    }
    const auto sleeps = clock.Sleeps();
    EXPECT_EQ(sleeps.size(), 100u);
    EXPECT_TRUE(std::all_of(sleeps.begin(), sleeps.end(),
                            [](auto d) { return d == std::chrono::milliseconds(100); }));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(std::get<0>(errors[0]), SQLITE_BUSY);
  }

  holderRun.Now();
  TViewExecution again(*view);
  ASSERT_TRUE(view->NextRecord());
  EXPECT_EQ(view->ReadInt(0), 0);  // the holder's insert was never committed
}

TEST_F(ShellWrapperTest, OnceThePoolHasEndedThereIsNoManager) {
  EXPECT_EXIT(
      {
        DBEndPool();
        std::exit(DBConnectMgr(dbFile) == nullptr && !db->IsActive() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vexil::osmira
