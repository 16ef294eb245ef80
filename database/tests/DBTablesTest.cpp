/*
 * Tests the table objects that TSQLiteDB hands out: whether CheckTable notices a changed column,
 * which names and fields they report, and how the local item lookup matches. The tests on
 * TablesTest start with both files created; the last one uses DBTest directly, because it has to
 * put an outdated queue table in place before CreateDB runs.
 */
#include "database/tests/DBTestSupport.h"

namespace vexil::test {
namespace {

using enum TTableList;

// The DBTest constructor runs first, so db exists when CreateDB is called on it.
class TablesTest : public DBTest {
 protected:
  TablesTest() { db->CreateDB(); }
};

TEST_F(TablesTest, EveryTableIsCheckedAgainstItsDescription) {
  for (const TTableList kind : AllTableKinds()) {
    EXPECT_TRUE(db->CheckTable(kind)) << TableName(kind);
  }
  int reported = 0;
  db->SetDBErrorHandler([&](int, const std::string&, const std::string&) { ++reported; });
  for (const TTableList kind : AllTableKinds()) {
    TSQLTable& table = *db->GetTable(kind);
    const std::string column = table.GetFieldNames().back();
    auto connection = db->GetConnection(kind);
    // Fatal on failure, since with the column unchanged the check below would rightly succeed and
    // say nothing about renamed columns.
    ASSERT_TRUE(connection->ExecSQL("ALTER TABLE " + table.GetTableName() + " RENAME COLUMN " +
                                    column + " TO Old" + column))
        << table.GetTableName() << "." << column;
    EXPECT_FALSE(table.CheckTable()) << table.GetTableName();
  }
  EXPECT_EQ(reported, kTableKindCount - 1);  // once per table
  EXPECT_FALSE(db->CheckAllTables());
}

// The columns are intact here, so the check fails on the missing content alone, and a single entry
// is enough to satisfy it again.
TEST_F(TablesTest, EmptyConfigFailsItsCheck) {
  ASSERT_TRUE(Sync()->ExecSQL("DELETE FROM Config"));
  EXPECT_FALSE(db->ConfigTable().CheckTable());
  EXPECT_TRUE(db->SetConfigValue("db_version", "7.0.0"));
  EXPECT_TRUE(db->ConfigTable().CheckTable());
}

// The lists follow the table descriptions, not the order in the file: SFolder names SiteSHid
// before SF_Status although its CREATE TABLE has them the other way round.
TEST_F(TablesTest, FieldListsAndNames) {
  EXPECT_EQ(db->SegmentOkTable().GetFieldList(), "DT_id,SStart,SFinish,SFileName");
  EXPECT_EQ(db->ConfigTable().GetFieldList(), "Key,Value");
  EXPECT_EQ(db->SFolderTable().GetFieldList(),
            "SF_id,SF_Name,PCFolder,AccountFolder,SiteSHid,SF_Status,SF_ParentId,SF_UpdateHash");
  EXPECT_EQ(db->DeleteQueueTable().GetFieldList(), "Q_FileID,Q_IsFile,Q_ParentDirID");
  EXPECT_EQ(db->MyItemsTable(tlSearched).GetFieldNames().size(), 27u);
  EXPECT_EQ(db->SHistoryTable().GetFieldNames().front(), "HT_Name");
  TQueueTable plain(db.get());
  EXPECT_EQ(plain.GetTableName(), "");
  EXPECT_EQ(db->MoveQueueTable().GetTableName(), "MoveQueue");
}

TEST_F(TablesTest, TheLocalItemLookupFindsExactNames) {
  ASSERT_TRUE(Sync()->ExecSQL(
      "INSERT INTO LocalItem (LI_Name, LI_Directory, LI_IsFile, LI_Size) VALUES ('Übersicht.TXT', "
      "'Docs/Sub', -1, 42), ('Übersicht.TXT', 'Docs/Sub', 0, 7)"));
  // The callback sets size only when a row is found, so -1 means no match; the stored sizes are 42
  // and 7.
  auto sizeOf = [&](const std::string& name, const std::string& dir, bool isFile) {
    std::int64_t size = -1;
    db->LocalItemTable().FindLocalItem(
        name, dir, isFile, [&](TLumoSqlTable& row) { size = row.ReadInt64("LI_Size"); });
    return size;
  };
  EXPECT_EQ(sizeOf("Übersicht.TXT", "Docs/Sub", true), 42);
  EXPECT_EQ(sizeOf("Übersicht.TXT", "Docs/Sub", false), 7);
  // Both columns are COLLATE UNICODE, yet the lookup must not take a name that differs only in
  // letter case.
  EXPECT_EQ(sizeOf("übersicht.txt", "Docs/Sub", true), -1);
  EXPECT_EQ(sizeOf("Übersicht.TXT", "docs/SUB", true), -1);
  EXPECT_EQ(sizeOf("Übersicht.TXT", "Docs", true), -1);

  // The files reopened by new connection objects: the lookup follows them.
  DBResetAll(true);
  db->CreateDB();
  EXPECT_EQ(sizeOf("Übersicht.TXT", "Docs/Sub", true), 42);
  // A change of the schema: the view is prepared again in place.
  ASSERT_TRUE(Sync()->ExecSQL("ALTER TABLE LocalItem ADD Extra TEXT"));
  Sync()->UpdatePreparedStatements();
  EXPECT_EQ(sizeOf("Übersicht.TXT", "Docs/Sub", true), 42);
}

// The table made here lacks SQ_SFolderID, SQ_isHidden and SQ_FirstAction. CreateDB replaces it
// rather than adding the columns, so the row 'old' is gone afterwards.
TEST_F(DBTest, AHalfUpgradedSyncQueueIsMadeAgain) {
  RawExec(QueueDb(),
          "CREATE TABLE SyncQueue (SQ_Id INTEGER PRIMARY KEY, SQ_Name TEXT COLLATE UNICODE, "
          "SQ_Directory TEXT COLLATE UNICODE, SQ_isFile SMALLINT(1), SQ_Action SMALLINT(255), "
          "SQ_Time BIGINT, SQ_NewValue TEXT COLLATE UNICODE, SQ_Source SMALLINT(255), SQ_STask_Id "
          "BIGINT, SQ_isTempFile SMALLINT(1), SQ_Unknown SMALLINT(1));"
          "INSERT INTO SyncQueue (SQ_Name) VALUES ('old');");
  db->CreateDB();
  EXPECT_TRUE(db->CheckAllTables());
  EXPECT_TRUE(db->CheckTable(tlSyncQueue));
  EXPECT_TRUE(Queue()->IsEmpty("SyncQueue"));
  // sqlite_master has five columns in an SQLite file: type, name, tbl_name, rootpage and sql.
  EXPECT_EQ(Queue()->GetColCount("sqlite_master"), 5);
}

}  // namespace
}  // namespace vexil::test
