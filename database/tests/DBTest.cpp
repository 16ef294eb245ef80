/*
 * Tests TSQLiteDB through its public calls: finding tables and connections, transactions, Config
 * entries, quoting, clearing, queue lookups, the global instance and history pages. Most tests
 * work on files that the CreatedDBTest fixture has created, put rows in with plain SQL and read
 * the effect back through the same connections. Several then take a precondition away, such as the
 * open files or the global application state, and check which calls throw and which answer with a
 * neutral value. Where the log is the evidence, the test first waits for a known line and then
 * looks at the others.
 */
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "database/tests/DBTestSupport.h"
#include "foundation/SlotCensus.h"

namespace vexil::test {
namespace {

using enum TTableList;

// For tests that need both files active from the start. GoogleTest builds a new fixture object for
// each test, so CreateDB runs again each time.
class CreatedDBTest : public DBTest {
 protected:
  CreatedDBTest() { db->CreateDB(); }
};

TEST_F(CreatedDBTest, TableKindsLeadToTheirTablesAndFiles) {
  const std::vector<std::tuple<TTableList, std::string, std::string>> kinds = {
      {tlConfig, "Config", "sync.db"},
      {tlSHistory, "SHistoryTask", "sync.db"},
      {tlSyncQueue, "SyncQueue", "sync_queue.db"},
      {tlFolderPermission, "FolderPermission", "sync.db"},
      {tlGetDirItems, "GetDirItems", "sync.db"}};
  for (const auto& [kind, table, file] : kinds) {
    ASSERT_NE(db->GetTable(kind), nullptr);
    EXPECT_EQ(db->GetTable(kind)->GetTableName(), table);
    EXPECT_EQ(db->GetTableFileName(kind), userDir + "/" + file);
  }
  // An unknown kind gives a null pointer and no exception, so a caller has to check before it uses
  // the table.
  EXPECT_EQ(db->GetTable(tlUnknown), nullptr);
  // Connections belong to files and not to tables: two kinds stored in sync.db share one
  // connection object, while the queue has its own.
  EXPECT_EQ(db->GetConnection(tlSTask), db->GetConnection(tlConfig));
  EXPECT_NE(db->GetConnection(tlSyncQueue), db->GetConnection(tlConfig));
}

// The kind passed in only selects the file. The transaction begun for tlSTask is cancelled through
// tlSFolder and takes the row inserted into SFolder back with it, while the queue's connection
// stays outside.
TEST_F(CreatedDBTest, NamedTransactionsCoverEveryTableOfTheirFile) {
  db->BeginTransaction("TSyncTask.Rename", tlSTask, TSQLBeginTransactionType::btImmediate);
  ASSERT_TRUE(Sync()->ExecSQL("INSERT INTO SFolder (SF_id) VALUES (1)"));
  EXPECT_TRUE(Sync()->InTransaction());
  EXPECT_FALSE(Queue()->InTransaction());
  EXPECT_TRUE(db->CancelTransaction(tlSFolder));
  EXPECT_EQ(Sync()->ExecInt("SELECT count(*) FROM SFolder"), 0);

  db->BeginTransaction("TSyncQueueTask.Save", tlSyncQueue, TSQLBeginTransactionType::btImmediate);
  ASSERT_TRUE(Queue()->ExecSQL("INSERT INTO SyncQueue (SQ_Name) VALUES ('x')"));
  EXPECT_TRUE(db->EndTransaction("TSyncQueueTask.Save", tlSyncQueue));
  EXPECT_EQ(Queue()->ExecInt("SELECT count(*) FROM SyncQueue"), 1);
  // Waits for the last of the transaction lines; the BEGIN line of the first transaction was
  // logged before it and must be there too.
  const auto lines = WaitForText("END TRANSACTION: TSyncQueueTask.Save");
  EXPECT_TRUE(Contains(lines, "BEGIN TRANSACTION: TSyncTask.Rename"));
}

TEST_F(CreatedDBTest, ConfigValuesReadAsVersionsAndKeysMatchExactly) {
  EXPECT_EQ(db->GetConfigValue("missing"), TProgramVersion{});
  EXPECT_EQ(db->GetConfigValue("db_version"), (TProgramVersion{7, 0, 0, 0}));
  EXPECT_TRUE(db->SetConfigValue("version", "123"));
  EXPECT_EQ(db->GetConfigValue("version"), (TProgramVersion{1, 2, 3, 0}));
  EXPECT_TRUE(db->SetConfigValue("version", "1.2.29"));
  EXPECT_EQ(db->GetConfigValue("version"), (TProgramVersion{1, 2, 29, 0}));
  // The second SetConfigValue has to change the entry in place; two rows here would leave it open
  // which one a reader gets.
  EXPECT_EQ(Sync()->ExecInt("SELECT count(*) FROM Config WHERE Key = 'version'"), 1);

  // In a LIKE pattern the underscore stands for any character, and SQLite's own LIKE ignores ASCII
  // case. Matched that way, a change of "a_b" would also reach "axb" and "A_B"; the three keys
  // must stay separate.
  EXPECT_TRUE(db->SetConfigValue("a_b", "it's"));
  EXPECT_TRUE(db->SetConfigValue("axb", "other"));
  EXPECT_TRUE(db->SetConfigValue("A_B", "upper"));
  EXPECT_TRUE(db->SetConfigValue("a_b", "changed"));
  EXPECT_EQ(ConfigText("a_b"), "changed");
  EXPECT_EQ(ConfigText("axb"), "other");
  EXPECT_EQ(ConfigText("A_B"), "upper");
  EXPECT_TRUE(db->SetConfigValue("quote", "it's"));
  EXPECT_EQ(ConfigText("quote"), "it's");
}

TEST(PrepareStr, QuotesTextAndRefusesWhatIsNotText) {
  EXPECT_EQ(TSQLiteDB::PrepareStr("it's"), "'it''s'");
  EXPECT_EQ(TSQLiteDB::PrepareStr(""), "''");
  // Each of the two quotes is doubled, which makes four, and the closing quote follows, so the
  // result ends in five.
  EXPECT_EQ(TSQLiteDB::PrepareStr("Grüße ''"), "'Grüße '''''");
  // The explicit length keeps the zero byte; built from the literal alone, the string would end
  // after "a".
  EXPECT_THROW(TSQLiteDB::PrepareStr(std::string("a\0b", 3)), TDBException);
  // Each entry breaks the rules of UTF-8 in another way: a byte that never occurs, a sequence cut
  // short, an overlong form, an encoded surrogate and a stray continuation byte.
  for (const std::string bad : {"\xff", "\xc3", "\xc0\x80", "\xed\xa0\x80", "a\x80"}) {
    EXPECT_THROW(TSQLiteDB::PrepareStr(bad), TDBException) << bad;
  }
  // Only the first argument is escaped. The second is appended as it stands, so its % remains a
  // wildcard, and the ESCAPE clause is part of the returned text.
  EXPECT_EQ(TSQLiteDB::PrepareLikeStr("50%_off\\", "/%"), "'50\\%\\_off\\\\/%' ESCAPE '\\'");
}

// With the underscore unescaped, the pattern for "A_B/" would match 'AxB/y' as well as 'A_B/x' and
// count 2. In the second query the percent sign of the name is literal and only the appended one
// is a wildcard.
TEST_F(CreatedDBTest, LikePatternsMatchNamesLiterally) {
  ASSERT_TRUE(Sync()->ExecSQL(
      "INSERT INTO LocalItem (LI_Name, LI_Directory) VALUES ('a', 'A_B/x'), ('b', 'AxB/y'), "
      "('c', 'a_b%/z')"));
  EXPECT_EQ(Sync()->ExecInt("SELECT count(*) FROM LocalItem WHERE LI_Directory LIKE " +
                            TSQLiteDB::PrepareLikeStr("A_B/", "%")),
            1);
  EXPECT_EQ(Sync()->ExecInt("SELECT count(*) FROM LocalItem WHERE LI_Directory LIKE " +
                            TSQLiteDB::PrepareLikeStr("a_b%", "%")),
            1);
}

TEST_F(CreatedDBTest, ClearTableByIdWholeAndUnreferencedRows) {
  ASSERT_TRUE(Queue()->ExecSQL("INSERT INTO SyncQueue (SQ_Id, SQ_Name) VALUES (3, 'a'), (5, 'b')"));
  // An ID other than 0 removes just that row, whereas 0 below stands for the table as a whole.
  EXPECT_TRUE(db->ClearTable(tlSyncQueue, 5));
  EXPECT_EQ(Queue()->ExecInt("SELECT group_concat(SQ_Id) FROM SyncQueue"), 3);
  EXPECT_TRUE(db->ClearTable(tlSyncQueue, 0));
  EXPECT_TRUE(Queue()->IsEmpty("SyncQueue"));

  ASSERT_TRUE(Sync()->ExecSQL("INSERT INTO SFolder (SF_id) VALUES (1)"));
  ASSERT_TRUE(Sync()->ExecSQL(
      "INSERT INTO STask (ST_id, SF_id, ST_isFile, DT_id) VALUES (10, 1, -1, 100), (11, 2, -1, 0), "
      "(12, 1, 0, 0)"));
  ASSERT_TRUE(Sync()->ExecSQL("INSERT INTO DTask (DT_id) VALUES (100), (101)"));
  ASSERT_TRUE(Sync()->ExecSQL("INSERT INTO SegmentOk (DT_id) VALUES (100), (101), (102)"));
  ASSERT_TRUE(Sync()->ExecSQL("INSERT INTO FolderPermission (FP_FolderID) VALUES (10), (12)"));
  // For these kinds 0 does not empty the table; rows that are still referred to stay. Task 11 goes
  // because there is no SFolder row 2. DTask 100 stays because task 10 names it, and its segment
  // stays with it. STask comes first, since what remains there decides about the tables after it.
  for (const TTableList kind : {tlSTask, tlDTask, tlSegmentOk, tlFolderPermission}) {
    EXPECT_TRUE(db->ClearTable(kind, 0));
  }
  EXPECT_EQ(Sync()->ExecInt("SELECT count(*) FROM STask"), 2);
  EXPECT_EQ(Sync()->ExecInt("SELECT group_concat(DT_id) FROM DTask"), 100);
  EXPECT_EQ(Sync()->ExecInt("SELECT group_concat(DT_id) FROM SegmentOk"), 100);
  // Task 10 has survived too, but its ST_isFile is -1; the permission of task 12, where it is 0,
  // is the one that stays.
  EXPECT_EQ(Sync()->ExecInt("SELECT group_concat(FP_FolderID) FROM FolderPermission"), 12);

  ASSERT_TRUE(Sync()->ExecSQL("INSERT INTO Files (ID) VALUES (1), (2)"));
  EXPECT_TRUE(db->ClearTable(tlFiles, 0));
  EXPECT_TRUE(Sync()->IsEmpty("Files"));
  EXPECT_TRUE(db->ClearTable(tlConfig, 0));  // nothing is run
  EXPECT_FALSE(Sync()->IsEmpty("Config"));

  // A statement the database rejects answers false.
  ASSERT_TRUE(Sync()->DeleteTable("CancelQueue"));
  EXPECT_FALSE(db->ClearTable(tlCancelQueue, 0));
}

TEST_F(CreatedDBTest, LookupsAndChecks) {
  // The IDs -4, -3 and -2 each have a listing table of their own; other IDs, even one close to the
  // largest 32-bit value, lead to Files.
  EXPECT_EQ(TSQLiteDB::GetDirTable(-4), tlSearched);
  EXPECT_EQ(TSQLiteDB::GetDirTable(-3), tlFavourites);
  EXPECT_EQ(TSQLiteDB::GetDirTable(-2), tlRecycled);
  EXPECT_EQ(TSQLiteDB::GetDirTable(12345), tlFiles);
  EXPECT_EQ(TSQLiteDB::GetDirTable(0x7FFFFFF4), tlFiles);

  ASSERT_TRUE(Sync()->ExecSQL(
      "INSERT INTO DeleteQueue (Q_FileID, Q_IsFile, Q_ParentDirID) VALUES (5, -1, 9)"));
  // The arguments after the kind are parent, item and whether it is a file, stored as -1. A parent
  // of 0 matches any parent, so the row (5, -1, 9) is found with 0 and 9 but not with 8.
  EXPECT_TRUE(db->CheckQItems(tlDeleteQueue, 0, 5, true));
  EXPECT_FALSE(db->CheckQItems(tlDeleteQueue, 0, 5, false));
  EXPECT_TRUE(db->CheckQItems(tlDeleteQueue, 9, 5, true));
  EXPECT_FALSE(db->CheckQItems(tlDeleteQueue, 8, 5, true));
  // With item and parent both 0 the call asks whether the queue holds anything: true for
  // DeleteQueue with its one row, false for the empty MoveQueue.
  EXPECT_TRUE(db->CheckQItems(tlDeleteQueue, 0, 0, true));
  EXPECT_FALSE(db->CheckQItems(tlMoveQueue, 0, 0, true));

  // An empty list has nothing that could fail, so it passes.
  EXPECT_TRUE(db->CheckTables({}));
  EXPECT_TRUE(db->InitDB());
  ASSERT_TRUE(Sync()->ExecSQL("DELETE FROM Config"));
  EXPECT_FALSE(db->InitDB());
  EXPECT_FALSE(db->CheckAllTables());
}

// One handler serves the connections of both files and receives the text of the failed statement.
// Setting it to nullptr stops the reports, but ExecSQL still answers false.
TEST_F(CreatedDBTest, TheErrorHandlerHearsBothFiles) {
  std::vector<std::string> queries;
  db->SetDBErrorHandler(
      [&](int, const std::string&, const std::string& query) { queries.push_back(query); });
  EXPECT_FALSE(Sync()->ExecSQL("SELECT nothing FROM Config"));
  EXPECT_FALSE(Queue()->ExecSQL("SELECT nothing FROM SyncQueue"));
  EXPECT_EQ(queries, (std::vector<std::string>{"SELECT nothing FROM Config",
                                               "SELECT nothing FROM SyncQueue"}));
  db->SetDBErrorHandler(nullptr);
  EXPECT_FALSE(Sync()->ExecSQL("SELECT nothing FROM Config"));
  EXPECT_EQ(queries.size(), 2u);
}

TEST_F(CreatedDBTest, ClosedFilesGiveTheirErrorAndNeutralResults) {
  DBResetAll(false);
  // Written out instead of EXPECT_THROW because the exact message is compared; FAIL() ends the
  // test if nothing was thrown.
  try {
    db->GetConnection(tlConfig);
    FAIL();
  } catch (const TDBException& e) {
    EXPECT_EQ(std::string(e.what()), "SLDB.Active for \"" + SyncDb() + "\" = False");
  }
  // These four calls turn the closed file into a default version or false, whereas CheckAllTables
  // below lets the exception through to its caller.
  EXPECT_EQ(db->GetConfigValue("db_version"), TProgramVersion{});
  EXPECT_FALSE(db->SetConfigValue("x", "y"));
  EXPECT_FALSE(db->ClearTable(tlSyncQueue, 0));
  EXPECT_FALSE(db->InitDB());
  EXPECT_THROW(db->CheckAllTables(), TDBException);
  EXPECT_TRUE(Contains(WaitForText("TSQLiteDB.SetConfigValue"), "SLDB.Active for"));
  db->CreateDB();  // activates the files again
  EXPECT_EQ(db->GetConfigValue("db_version"), (TProgramVersion{7, 0, 0, 0}));
}

TEST_F(CreatedDBTest, WithoutTheApplicationStateEveryOperationStopsSilently) {
  gDesktop.Free();
  EXPECT_THROW(db->GetTableFileName(tlConfig), TExitException);
  EXPECT_THROW(db->BeginTransaction(tlConfig, TSQLBeginTransactionType::btImmediate),
               TExitException);
  EXPECT_EQ(db->GetConfigValue("db_version"), TProgramVersion{});
  EXPECT_FALSE(db->SetConfigValue("x", "y"));
  EXPECT_FALSE(db->ClearTable(tlFiles, 0));
  EXPECT_FALSE(db->InitDB());
  // Silent: nothing of it in the log.
  auto state = std::make_unique<TDesktop>();
  state->FLoggedIn = true;
  gDesktop.Set(std::move(state));
  Log().AddText("marker");
  const auto lines = WaitForText("marker");
  EXPECT_FALSE(Contains(lines, "TSQLiteDB."));
}

TEST_F(DBTest, TheGlobalDatabaseExistsOnlyOnceCreated) {
  try {
    GlobalDB();
    FAIL();
  } catch (const TDBException& e) {
    EXPECT_EQ(std::string(e.what()), "_GlobalDB = Nil");
  }
  // The slots through which the records save themselves live as long as it.
  const auto slots = [] {
    const std::map<std::string, bool> states = SlotCensus().States();
    std::vector<bool> filled;
    for (const char* name :
         {"SyncTaskStoreGetter", "LocalItemSaver", "LocalItemUpdater", "LocalItemDeleter"}) {
      const auto state = states.find(name);
      filled.push_back(state != states.end() && state->second);
    }
    return filled;
  };
  const std::vector<bool> none(4, false), all(4, true);
  EXPECT_EQ(slots(), none);
  CreateGlobalDB(SyncDb());
  auto first = GlobalDB();
  EXPECT_EQ(slots(), all);
  // A second call while the instance exists keeps it: the pointer taken before is still the
  // current one.
  CreateGlobalDB(SyncDb());
  EXPECT_EQ(GlobalDB(), first);
  FreeGlobalDB();
  EXPECT_THROW(GlobalDB(), TDBException);
  EXPECT_EQ(slots(), none) << "as the start found them";
  EXPECT_NO_THROW(first->GetTable(tlConfig));  // the holder's reference keeps it
}

}  // namespace
}  // namespace vexil::test

namespace vexil::test {
namespace {

TEST_F(CreatedDBTest, SyncHistoryPagesSkipAndLimitTheirRows) {
  for (int i = 1; i <= 35; ++i) {
    ASSERT_TRUE(Sync()->ExecSQL("INSERT INTO SHistoryTask (ST_id, HT_Name) VALUES (" +
                                std::to_string(i) + ", 'n')"));
  }
  // A successful ExecSQL already stands on the first row, hence do-while: calling NextRecord first
  // would skip it. A failed query gives an empty list.
  auto ids = [&](const std::string& sql) {
    std::string list;
    std::unique_ptr<TLumoSqlTable> page;
    if (Sync()->ExecSQL(sql, page)) {
      do {
        list += (list.empty() ? "" : ",") + page->ReadStr(0);
      } while (page->NextRecord());
    }
    return list;
  };
  // The second number is the end position and not a count. Descending from 35, the first 20 rows
  // (35 to 16) are skipped and positions 20 to 29 are returned, which are the IDs 15 to 6.
  EXPECT_EQ(ids(db->SHistoryQuery(20, 30, true, "ST_id", 0)), "15,14,13,12,11,10,9,8,7,6");
  EXPECT_EQ(ids(db->SHistoryQuery(0, 3, false, "ST_id", 0)), "1,2,3");
  // An end of 0 means no limit, so all 35 rows come back.
  EXPECT_EQ(Sync()->ExecInt("SELECT count(*) FROM (" +
                            db->SHistoryQuery(0, 0, false, "HT_Name", 0) + ")"),
            35);
  // A last argument other than 0 restricts the result to the rows of that ST_id.
  EXPECT_EQ(ids(db->SHistoryQuery(0, 0, false, "ST_id", 7)), "7");
  // The sort column becomes part of the SQL text, so anything beyond a column name is refused
  // while the query is being built, before a statement runs.
  EXPECT_THROW(db->SHistoryQuery(0, 10, false, "ST_id; DROP TABLE STask", 0), TDBException);
}

}  // namespace
}  // namespace vexil::test
