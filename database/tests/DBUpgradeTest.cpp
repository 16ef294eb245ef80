/*
 * Rebuilds databases as older programs left them, runs the upgrade on them and checks the layout,
 * the Config entries and the log that result. BuildLayout first writes the files with raw SQL; a
 * test then passes the stored "version" entry to UpdateDB and reads the outcome back. Two series
 * of steps are followed: the legacy ones, which record themselves under "version", and the
 * numbered Update_ ones, which record themselves under "db_version". A test that checks the order
 * of those records calls WatchConfigWrites after building the layout and before UpdateDB, because
 * Trace notes statements only while they run.
 */
#include <sqlite3.h>

#include "database/DBUpdater.h"
#include "database/tests/DBTestSupport.h"

namespace vexil::test {
namespace {

using enum TTableList;

// The tables as the oldest program version with a database wrote them.
const char* const kOldestSyncDb = R"(
CREATE TABLE SFolder (SF_id BIGINT PRIMARY KEY, SF_Name TEXT COLLATE UNICODE,
  PCFolder TEXT COLLATE UNICODE, AccountFolder TEXT, SF_Status SMALLINT(255), SiteSHid BIGINT);
CREATE TABLE STask (ST_id BIGINT, SF_id BIGINT, DT_id BIGINT, DateLocal DATETIME,
  ST_Status SMALLINT(255), ST_Action SMALLINT(255), DoNotSync SMALLINT(1), InProccess SMALLINT(1),
  Retry INTEGER, ST_ErrorText TEXT, ST_Directory TEXT COLLATE UNICODE, ST_isFile SMALLINT(1),
  ST_Name TEXT COLLATE UNICODE, ST_DownloadLink TEXT, ST_DirectLink TEXT, PreviewLink TEXT,
  ST_Size BIGINT, ST_ParentId BIGINT, Date DATETIME, md5 TEXT, PRIMARY KEY(ST_id , ST_isFile));
CREATE TABLE DTask (DT_id BIGINT, DT_Name TEXT COLLATE UNICODE, IsFile SMALLINT(1), URL TEXT,
  FileSize BIGINT, LoadSize BIGINT, DT_Directory TEXT COLLATE UNICODE, DT_Status SMALLINT(255),
  SegmentsCount INTEGER, SubLevel INTEGER, Elapsed BIGINT, TempFile TEXT COLLATE UNICODE,
  DT_Action SMALLINT(255), DT_ParentId BIGINT, FileDataCenter INTEGER, UploadUrl TEXT,
  UpdateFileId BIGINT, UpdateFileName TEXT COLLATE UNICODE, DT_ErrorText TEXT, PRIMARY KEY( DT_id));
CREATE TABLE SegmentOk (DT_id BIGINT, SStart BIGINT, SFinish BIGINT);
CREATE TABLE SHistoryTask (ST_id BIGINT, HT_Name TEXT COLLATE UNICODE, HT_IsFile SMALLINT(1),
  HT_DownloadLink TEXT, HT_DirectLink TEXT COLLATE UNICODE, HT_Directory TEXT COLLATE UNICODE,
  HT_Action SMALLINT(255), HT_Size BIGINT, HT_Elapsed BIGINT, TimeFinish DATETIME,
  OptionalStr TEXT COLLATE UNICODE, ComputerName TEXT COLLATE UNICODE);
CREATE TABLE Config (Key TEXT, Value TEXT);
)";

// What each legacy version changed in the files, as the upgrade notes give it.
struct TLegacyLayout {
  // An entry applies to this version and to later ones, so the layout of a target is the sum of
  // the entries up to it.
  const char* version;
  const char* syncDb;
  // SQL for the separate queue file. An empty string here or in syncDb means that the version
  // changed nothing in that file.
  const char* syncQueueDb;
};
// Keep this in ascending version order, because BuildLayout stops at the first entry above its
// target. A version with a legacy step but no entry here, such as 1.1.1 or 1.2.5, has the tables
// of the nearest entry before it.
const TLegacyLayout kLayouts[] = {
    {"1.0.3",
     "ALTER TABLE STask ADD shared SMALLINT(1) DEFAULT 0;"
     "ALTER TABLE STask ADD StopType SMALLINT(255) DEFAULT 0;",
     ""},
    {"1.0.4",
     "ALTER TABLE STask ADD ShortcutTarget TEXT COLLATE UNICODE;"
     "CREATE TABLE LocalItem (LI_Id INTEGER PRIMARY KEY, LI_Name TEXT COLLATE UNICODE, "
     "LI_Directory TEXT COLLATE UNICODE, LI_IsFile SMALLINT(1), LI_Size BIGINT, LI_Date DATETIME, "
     "LI_Md5 TEXT);"
     "CREATE TABLE SiteTask (SiteTask_Date DATETIME, SiteTask_FileId BIGINT, SiteTask_IsFile "
     "SMALLINT(1), SiteTask_ID BIGINT, SiteTask_Operation SMALLINT(1), SiteTask_ParentDirId "
     "BIGINT, SiteTask_SourceDirId BIGINT, SiteTask_SourceFileId BIGINT, SiteTask_ComputerName "
     "TEXT, SiteTask_Checked SMALLINT(1));",
     "CREATE TABLE SyncQueue (SQ_Id INTEGER PRIMARY KEY, SQ_Name TEXT COLLATE UNICODE, "
     "SQ_Directory TEXT COLLATE UNICODE, SQ_isFile SMALLINT(1), SQ_Action SMALLINT(255), SQ_Time "
     "BIGINT, SQ_NewValue TEXT COLLATE UNICODE, SQ_Source SMALLINT(255), SQ_STask_Id BIGINT, "
     "SQ_isTempFile SMALLINT(1));"},
    {"1.0.6", "ALTER TABLE SFolder ADD SF_ParentId BIGINT DEFAULT 0;",
     "ALTER TABLE SyncQueue ADD SQ_Unknown SMALLINT(1); ALTER TABLE SyncQueue ADD SQ_SFolderID "
     "BIGINT;"},
    {"1.0.7",
     "CREATE TABLE HistoryItem (HI_ID INTEGER PRIMARY KEY, HI_IsFile SMALLINT(1), HI_Name TEXT "
     "COLLATE UNICODE, HI_DownloadLink TEXT COLLATE UNICODE, HI_DirectLink TEXT COLLATE UNICODE, "
     "HI_PreviewLink TEXT COLLATE UNICODE, HI_Size BIGINT, HI_ParentId BIGINT, HI_Date DATETIME, "
     "HI_Shared SMALLINT(1), HI_MD5 TEXT, HI_DownloadCount BIGINT, HI_Removed SMALLINT(1), "
     "HI_NeedUpdate SMALLINT(1), HI_FileType SMALLINT(1));"
     "CREATE TABLE FileUploadInfo (FUI_ParentID BIGINT, FUI_UpdateFileName TEXT COLLATE UNICODE, "
     "FUI_FullSize BIGINT, FUI_FileId BIGINT, FUI_FreeSpace BIGINT, FUI_MaxFileSize BIGINT, "
     "FUI_Mess TEXT COLLATE UNICODE, FUI_UploadUrl TEXT COLLATE UNICODE, FUI_DTaskID BIGINT);",
     ""},
    // Already with the password column that 1.1.5 adds once more.
    {"1.0.8",
     "CREATE TABLE FolderPermission (FP_FolderID BIGINT PRIMARY KEY, FP_ShareMode SMALLINT(1), "
     "FP_Access SMALLINT(1), FP_Password TEXT, FP_Subdomain TEXT, FP_SharedWithMe SMALLINT(1), "
     "FP_HasInvites SMALLINT(1));",
     ""},
    {"1.1.0",
     "CREATE TABLE DeleteQueue (Q_FileID BIGINT, Q_IsFile SMALLINT(1), Q_ParentDirID BIGINT);"
     "CREATE TABLE MoveQueue (Q_FileID BIGINT, Q_IsFile SMALLINT(1), Q_ParentDirID BIGINT);",
     ""},
    {"1.1.6", "", "ALTER TABLE SyncQueue ADD SQ_isHidden SMALLINT(1);"},
    {"1.2.3", "CREATE TABLE CancelQueue (CQ_FileID BIGINT, CQ_Name TEXT COLLATE UNICODE);",
     "ALTER TABLE SyncQueue ADD SQ_FirstAction SMALLINT(255);"},
    {"1.2.4",
     "ALTER TABLE DTask ADD DT_Modified SMALLINT(1) DEFAULT 0; ALTER TABLE DTask ADD DT_md5 TEXT;",
     ""},
    {"1.2.9", "ALTER TABLE SegmentOk ADD SFileName TEXT COLLATE UNICODE;", ""},
    {"1.2.12", "ALTER TABLE DTask ADD DT_UploadId BIGINT;", ""},
    {"1.2.14", "ALTER TABLE SFolder ADD SF_UpdateHash TEXT;", ""},
};

// Fixture that can fabricate an old database and record the Config writes made on the sync
// connection. The record holds attempts, not results: a write that is rolled back later stays in
// it, so the final state has to be read with ConfigText.
class UpgradeTest : public DBTest {
 protected:
  // Builds both files as the program of `version` left them, with its
  // "version" entry ("" for none) and no "db_version".
  void BuildLayout(const std::string& version, const std::string& stored) {
    // The base tables come first because the entries of kLayouts mostly alter them.
    RawExec(SyncDb(), kOldestSyncDb);
    // SyncQueue first appears with 1.0.4, so for an older target the queue file gets no table at
    // all.
    RawExec(QueueDb(), "SELECT 1");
    const TProgramVersion target = TMyProc::StrToVersion(version, true);
    for (const auto& layout : kLayouts) {
      // Versions are compared as parsed numbers, since as text "1.2.12" would sort before "1.2.9".
      // For target 1.2.5 the entries up to 1.2.4 are applied and the loop ends at 1.2.9.
      if (TMyProc::CompareVersion(TMyProc::StrToVersion(layout.version, true), target, false) > 0) {
        break;
      }
      RawExec(SyncDb(), layout.syncDb);
      RawExec(QueueDb(), layout.syncQueueDb);
    }
    if (!stored.empty()) {
      // The text goes into the SQL unescaped, so stored must not contain a quote.
      RawExec(SyncDb(), "INSERT INTO Config VALUES ('version', '" + stored + "')");
    }
    // Inserted after all the alterations, so it has to name only columns that the oldest layout
    // already had. The row lets a test see that data survives the upgrade; -1 is how a true flag
    // is stored.
    RawExec(SyncDb(),
            "INSERT INTO STask (ST_id, SF_id, ST_isFile, ST_Name) VALUES (1, 1, -1, 'kept')");
  }

  // The values written to one Config entry, in order.
  std::vector<std::string> Written(const std::string& key) {
    // Trace appends under the same mutex, from whichever thread runs the statement.
    std::lock_guard lock(writesMutex);
    std::vector<std::string> values;
    for (const auto& [k, v] : writes) {
      if (k == key) values.push_back(v);
    }
    return values;
  }

  // Only statements of the sync connection are seen. The fixture itself is the callback's context,
  // so no statement may run on that connection with the trace still set once the fixture is gone.
  void WatchConfigWrites() {
    sqlite3_trace_v2(Sync()->Handle(), SQLITE_TRACE_STMT, &UpgradeTest::Trace, this);
  }
  // Called by SQLite as a statement starts running. It reads the key and value out of the SQL
  // text, which works only while they are written as literals: sqlite3_sql returns the text with
  // its placeholders, not with bound values.
  static int Trace(unsigned, void* self, void* stmt, void*) {
    const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
    auto* test = static_cast<UpgradeTest*>(self);
    std::string text = sql ? sql : "";
    // UPDATE Config SET Value = 'v' WHERE Key = 'k'; or INSERT ... values( 'k','v');
    std::string key, value;
    // A reverse search limited to position 0 is a prefix test. For UPDATE Config SET Value = '103'
    // WHERE Key = 'version', the first pair of quotes gives the value 103 and the last "Key = '"
    // leads to the key version.
    if (text.rfind("UPDATE Config SET Value = '", 0) == 0) {
      const size_t v = text.find('\'') + 1;
      value = text.substr(v, text.find('\'', v) - v);
      // Searched from the end, so that the same characters inside the value could not be mistaken
      // for the key; 7 is the length of the searched text.
      const size_t k = text.rfind("Key = '") + 7;
      key = text.substr(k, text.find('\'', k) - k);
    } else if (text.rfind("INSERT INTO Config(Key,Value) values( '", 0) == 0) {
      // Here the key comes first, and the value begins two characters after the start of the ,'
      // that separates them. A value with a quote in it would be cut there, which version texts
      // never need.
      const size_t k = text.find('\'') + 1;
      key = text.substr(k, text.find('\'', k) - k);
      const size_t v = text.find(",'", k) + 2;
      value = text.substr(v, text.find('\'', v) - v);
    } else {
      // Other statements are left out before the lock is taken.
      return 0;
    }
    std::lock_guard lock(test->writesMutex);
    test->writes.emplace_back(key, value);
    return 0;
  }

  // Guards writes, which the trace callback fills and Written reads.
  std::mutex writesMutex;
  // Key and value pairs in the order in which their statements started, repeats included.
  std::vector<std::pair<std::string, std::string>> writes;
};

// One upgrade run: the tables to build, the "version" entry to store with them (empty for none)
// and the version the program claims to have.
struct TUpgradeCase {
  std::string layout, stored, running;
  std::vector<std::string> written;  // the "version" entries written, in order
};

// The legacy steps: the program version each stands for and the "version"
// text it writes (none for the last).
const std::pair<const char*, const char*> kLegacySteps[] = {
    {"1.0.3", "103"}, {"1.0.4", "104"}, {"1.0.6", "106"},     {"1.0.7", "107"},
    {"1.0.8", "108"}, {"1.1.0", "110"}, {"1.1.1", "111"},     {"1.1.5", "115"},
    {"1.1.6", "116"}, {"1.2.3", "123"}, {"1.2.4", "124"},     {"1.2.5", "125"},
    {"1.2.6", "126"}, {"1.2.9", "129"}, {"1.2.12", "1.2.12"}, {"1.2.14", ""}};

// Three cases are written out and one is derived for each legacy step. The written ones cover a
// run through all the steps, a stored version in dotted form instead of the short "125", and a
// database without a "version" entry under a program so old that the later steps must not run.
std::vector<TUpgradeCase> UpgradeCases() {
  std::vector<TUpgradeCase> cases = {
      {"1.0.2",
       "102",
       "4.0.12",
       {"103", "104", "106", "107", "108", "110", "111", "115", "116", "123", "124", "125", "126",
        "129", "1.2.12", "4.0.12"}},
      {"1.2.5", "1.2.5", "1.2.29", {"126", "129", "1.2.12", "1.2.29"}},
      {"1.0.2", "", "1.0.7", {"103", "104", "106", "107", "1.0.7"}},
  };
  // A database at every legacy version, with the "version" its step wrote.
  const size_t count = std::size(kLegacySteps);
  // Each round takes a database that has just finished step i and expects the records of the steps
  // behind it. For 1.2.9 the stored text is "129" and the expected writes are "1.2.12" and
  // "4.0.12".
  for (size_t i = 0; i < count; ++i) {
    const auto& [version, written] = kLegacySteps[i];
    // The last step has no text of its own, so its database stores the plain version, 1.2.14.
    TUpgradeCase c{version, *written ? written : version, "4.0.12", {}};
    for (size_t j = i + 1; j < count; ++j) {
      // A step without a text runs unrecorded and must not be expected in the list.
      if (*kLegacySteps[j].second) c.written.push_back(kLegacySteps[j].second);
    }
    // After its steps the upgrade records the running program's own version.
    c.written.push_back("4.0.12");
    cases.push_back(c);
  }
  return cases;
}

class LegacyUpgradeTest : public UpgradeTest, public ::testing::WithParamInterface<TUpgradeCase> {};

// The order of the preparations matters: the layout has to exist before the database is used, the
// program version decides where the legacy steps end, and the trace must be in place before
// UpdateDB.
TEST_P(LegacyUpgradeTest, RunsExactlyTheStepsAfterItsVersion) {
  const TUpgradeCase& c = GetParam();
  BuildLayout(c.layout, c.stored);
  desktop->Version = TMyProc::StrToVersion(c.running, true);
  WatchConfigWrites();
  TProgramVersion old = db->GetConfigValue("version");
  const bool upgraded = db->UpdateDB(old);
  // Checked ahead of the early return below, so the failing case also proves which steps were run.
  EXPECT_EQ(Written("version"), c.written);
  if (c.running == "1.0.7") {
    // Too old a program for the numbered steps' tables: the check fails.
    EXPECT_FALSE(upgraded);
    return;
  }
  EXPECT_TRUE(upgraded);
  EXPECT_EQ(ConfigText("version"), c.running);
  EXPECT_EQ(ConfigText("db_version"), "7.0.0");
  EXPECT_TRUE(db->CheckAllTables());
  // The row was stored as 'kept'. Finding it in capitals shows both that it survived and that
  // ST_Name still compares by a collation that ignores case.
  EXPECT_EQ(Sync()->ExecInt("SELECT count(*) FROM STask WHERE ST_Name = 'KEPT'"), 1);
}

INSTANTIATE_TEST_SUITE_P(Versions, LegacyUpgradeTest, ::testing::ValuesIn(UpgradeCases()),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores and must
                           // differ from one another. The first case becomes
                           // 1_0_2_as_102_under_4_0_12, and the two 1.2.5 cases differ in both
                           // their stored text and their program version.
                           std::string name =
                               info.param.layout + "_as_" +
                               (info.param.stored.empty() ? "none" : info.param.stored) +
                               "_under_" + info.param.running;
                           for (char& ch : name) {
                             // The cast is needed because isalnum is undefined for negative char
                             // values.
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

// The layout has no "db_version" entry, and a missing entry has to count as older than the first
// numbered step.
TEST_F(UpgradeTest, WithoutDbVersionEveryNumberedStepRunsAndIsCommittedWithItsVersion) {
  BuildLayout("1.2.14", "1.2.14");
  WatchConfigWrites();
  TProgramVersion old = db->GetConfigValue("version");
  ASSERT_TRUE(db->UpdateDB(old));
  EXPECT_EQ(Written("db_version"), (std::vector<std::string>{"0.1.0", "1.0.0", "2.0.0", "3.0.0",
                                                             "4.0.0", "5.0.0", "6.0.0", "7.0.0"}));
  // Waiting for the line of the last step ensures that the lines of the earlier ones are there to
  // be searched.
  const auto lines = WaitForText("Execute update: Update_7 - ok");
  // Line positions must grow from step to step. A step that is not found keeps the position 0,
  // which is never greater than the last one, so a missing line fails as well.
  size_t last = 0;
  for (const std::string step : {"Update_0_1", "Update_1", "Update_2", "Update_3", "Update_4",
                                 "Update_5", "Update_6", "Update_7"}) {
    size_t found = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
      // The trailing dots select the line that announces a step, not the one that reports its
      // result.
      if (lines[i].find("Execute update: " + step + " ...") != std::string::npos) found = i;
    }
    EXPECT_GT(found, last) << step;
    last = found;
  }
  // The numbered steps ran in global transactions.
  EXPECT_TRUE(Contains(lines, "BEGIN TRANSACTION: TDBUpdater.DoCheckUpdate"));
  EXPECT_TRUE(Contains(lines, "BEGIN TRANSACTION: TSQLiteDB.UpdateDB"));
}

// Authorizer callback that refuses to alter STask and lets the rest pass. For SQLITE_ALTER_TABLE
// the second text argument is the table, the first being the database. SQLite asks while it
// prepares a statement, so a refused one never runs.
int DenyAlterSTask(void*, int action, const char*, const char* table, const char*, const char*) {
  return action == SQLITE_ALTER_TABLE && table && std::string(table) == "STask" ? SQLITE_DENY
                                                                                : SQLITE_OK;
}

// Builds a database that looks like version 3.0.0 by taking two columns away from a current one,
// then makes the step that restores them fail.
TEST_F(UpgradeTest, AFailingStepLeavesDbVersionAtTheLastGoodStep) {
  db->CreateDB();
  ASSERT_TRUE(Sync()->ExecSQL("ALTER TABLE STask DROP COLUMN Reanalyze"));
  ASSERT_TRUE(Sync()->ExecSQL("ALTER TABLE STask DROP COLUMN ErrorType"));
  ASSERT_TRUE(db->SetConfigValue("db_version", "3.0.0"));
  ASSERT_TRUE(db->SetConfigValue("version", "4.0.12"));
  EXPECT_FALSE(db->CheckTable(tlSTask));
  // Set only now, because dropping the columns above was itself an alteration of STask.
  sqlite3_set_authorizer(Sync()->Handle(), DenyAlterSTask, nullptr);
  TProgramVersion old = db->GetConfigValue("version");
  EXPECT_FALSE(db->UpdateDB(old));
  // Without removing the callback the second run below would be refused too.
  sqlite3_set_authorizer(Sync()->Handle(), nullptr, nullptr);
  // The steps before the failure keep their record and the failing one leaves none, so the entry
  // tells the next run where to resume.
  EXPECT_EQ(ConfigText("db_version"), "3.0.0");
  EXPECT_FALSE(Sync()->InTransaction());
  const auto lines = WaitForText("Execute update: Update_4 - fail. Error: \"\"");
  EXPECT_TRUE(Contains(lines, "TDBUpdater.DoCheckUpdate"));
  // Later steps may rely on earlier ones, so the run has to end at the failure.
  EXPECT_FALSE(Contains(lines, "Execute update: Update_5"));

  // Once it can, the next run resumes with that step; Reanalyze appears.
  EXPECT_TRUE(db->UpdateDB(old));
  EXPECT_EQ(ConfigText("db_version"), "7.0.0");
  EXPECT_TRUE(db->CheckTable(tlSTask));
}

// The legacy counterpart of the test above, with a different outcome: the steps share a
// transaction, so a failure also undoes the ones that succeeded before it.
TEST_F(UpgradeTest, AFailingLegacyStepRollsBackItsStageAndKeepsTheVersion) {
  BuildLayout("1.2.3", "123");
  ASSERT_TRUE(Sync()->ExecSQL("SELECT 1"));
  sqlite3_set_authorizer(
      Sync()->Handle(),
      [](void*, int action, const char*, const char* table, const char*, const char*) {
        // The alteration of SegmentOk belongs to 1.2.9. Coming from 1.2.3, the steps for 1.2.4,
        // 1.2.5 and 1.2.6 have run by the time it is refused.
        return action == SQLITE_ALTER_TABLE && table && std::string(table) == "SegmentOk"
                   ? SQLITE_DENY
                   : SQLITE_OK;
      },
      nullptr);
  TProgramVersion old = db->GetConfigValue("version");
  EXPECT_FALSE(db->UpdateDB(old));
  sqlite3_set_authorizer(Sync()->Handle(), nullptr, nullptr);
  // The finished steps had recorded 124 to 126 by then; those entries went back together with
  // their table changes.
  EXPECT_EQ(ConfigText("version"), "123");
  EXPECT_FALSE(db->CheckTable(tlDTask));  // 1.2.4's columns were taken back
  EXPECT_TRUE(Contains(WaitForText("not authorized"), "ALTER TABLE SegmentOk ADD SFileName"));
}

// Both version entries are tried separately: first a "version" above the program's, then a
// "db_version" above the last numbered step. Each time the answer is true and the entries stay as
// they were.
TEST_F(UpgradeTest, ADatabaseOfANewerProgramIsLeftAsItIs) {
  db->CreateDB();
  ASSERT_TRUE(db->SetConfigValue("version", "9.1.0"));
  ASSERT_TRUE(db->SetConfigValue("db_version", "8.0.0"));
  TProgramVersion old = db->GetConfigValue("version");
  EXPECT_TRUE(db->UpdateDB(old));
  EXPECT_EQ(ConfigText("version"), "9.1.0");
  EXPECT_EQ(ConfigText("db_version"), "8.0.0");
  EXPECT_TRUE(Contains(WaitForText("is newer than the program"), "9.1.0"));

  ASSERT_TRUE(db->SetConfigValue("version", "4.0.12"));
  // With "version" back at an ordinary value, the updater is called directly to show that 8.0.0 is
  // not lowered to its own 7.0.0.
  EXPECT_TRUE(TDBUpdater(*db).CheckDBUpdate());
  EXPECT_EQ(ConfigText("db_version"), "8.0.0");
}

TEST_F(DBTest, UpdaterStepsAreAnExplicitTableSortedByVersion) {
  db->CreateDB();
  TDBUpdater updater(*db);
  std::vector<std::string> names;
  for (const auto& info : updater.UpdateProcs()) names.push_back(info.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"Update_0_1", "Update_1", "Update_2", "Update_3",
                                             "Update_4", "Update_5", "Update_6", "Update_7"}));
  // The last version is derived from the step names, Update_7 giving 7.0.0, and a newly created
  // database starts out at it.
  EXPECT_EQ(updater.GetLastDBVer(), (TProgramVersion{7, 0, 0, 0}));
  EXPECT_EQ(updater.GetCurrentDBVer(), (TProgramVersion{7, 0, 0, 0}));
  auto body = [](TSQLiteDB&) { return true; };
  // A name needs one or two numeric parts behind the prefix. These have three parts, none, one
  // that is no number, and an empty second one.
  for (const std::string bad : {"Update_1_2_3", "Update", "Update_x", "Update_1_"}) {
    EXPECT_THROW(updater.AddUpdateProc(bad, body), Exception) << bad;
  }
  // Checks the message alone. That the call throws at all was established by the loop above, as
  // this block would also pass without an exception.
  try {
    updater.AddUpdateProc("Update_1_2_3", body);
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), "Bad proc name: Update_1_2_3");
  }
  updater.AddUpdateProc("Update_3_5", body);
  // The new step lands between Update_3 and Update_4, at index 4, although it was added last.
  EXPECT_EQ(updater.UpdateProcs()[4].Name, "Update_3_5");
}

}  // namespace
}  // namespace vexil::test

namespace vexil::test {
namespace {

// The listings as a program keyed them before a file and a folder of one id
// could both be listed: by id alone.
TEST_F(UpgradeTest, ListingsKeyedByIdAloneAreKeyedByIdAndKindWithTheirRowsKept) {
  // Starts from a current database, whose table definitions serve both as the source of the old
  // ones and as the expected result.
  db->CreateDB();
  const std::string names[] = {"Files", "Favourites", "Recycled", "Searched", "GetDirItems"};
  const auto current = Schema(*Sync());
  for (const std::string& name : names) {
    std::string sql = current.at(name);
    const std::string key = ", PRIMARY KEY(ID, IsFile)";
    // Stops here if the definition is no longer written this way, since the edits below depend on
    // these exact texts.
    ASSERT_NE(sql.find(key), std::string::npos) << sql;
    sql.erase(sql.find(key), key.size());
    // 10 is the length of the replaced text. The first match has to be the ID column itself, so it
    // must come before other columns whose names end in ID.
    sql.replace(sql.find("ID BIGINT,"), 10, "ID BIGINT PRIMARY KEY,");
    // Remakes the table with its old key, an index and one file row with id 5. That row has to
    // survive the step that rebuilds the table.
    RawExec(SyncDb(), "DROP TABLE " + name + "; " + sql + "; CREATE INDEX " + name +
                          "_ParentID ON " + name + " (ParentID); INSERT INTO " + name +
                          " (ID, IsFile, Name, ParentID, Removed) VALUES (5, -1, 'kept', 1, 0)");
  }
  // Leaves only Update_7 to be run.
  ASSERT_TRUE(db->SetConfigValue("db_version", "6.0.0"));

  ASSERT_TRUE(TDBUpdater(*db).CheckDBUpdate());
  EXPECT_EQ(ConfigText("db_version"), "7.0.0");
  EXPECT_EQ(Schema(*Sync()), current) << "made as a new database makes them";
  EXPECT_TRUE(db->CheckAllTables());
  for (const std::string& name : names) {
    EXPECT_EQ(Sync()->ExecInt("SELECT count(*) FROM " + name + " WHERE ID = 5 AND Name = 'kept'"),
              1)
        << name;
  }
  // Adds a folder with the id of the stored file. Under the old key the two could not be listed
  // together.
  TMyOwnedList<TMyItem> folder;
  auto* item = new TMyItem();
  item->id = 5;
  item->parentId = 1;
  item->name = "a folder of the file's id";
  item->isFile = false;
  folder.Add(item);
  ASSERT_TRUE(db->AddSiteDirItems(1, &folder));
  // The kept file and the new folder are both there, told apart by IsFile.
  EXPECT_EQ(Sync()->ExecInt("SELECT count(*) FROM GetDirItems WHERE ID = 5"), 2);
}

}  // namespace
}  // namespace vexil::test
