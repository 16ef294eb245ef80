/*
 * Checks the schema that TSQLiteDB writes into sync.db and sync_queue.db against a second copy
 * written by hand, then what a repeated CreateDB keeps and how names compare. Both sides of the
 * comparison are maps from an object's name to its CREATE text: ExpectedSyncDb builds the larger
 * expected one, and Schema of the fixture reads the actual one from sqlite_master. ExpectSchema
 * compares them in both directions after WithoutBlanks has removed the layout. The DBTest fixture
 * makes the TSQLiteDB object but does not call CreateDB, so each test does that itself before it
 * uses a connection.
 */
#include <filesystem>

#include "database/tests/DBTestSupport.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;

// Drops all white space, so that line breaks and spacing in the SQL do not count as a difference:
// "KEY(ST_id , ST_isFile)" and "KEY(ST_id,ST_isFile)" compare equal. Letter case, column order and
// punctuation still count.
std::string WithoutBlanks(const std::string& sql) {
  std::string out;
  for (const char c : sql) {
    // The cast is required: std::isspace is defined only for EOF and values that fit an unsigned
    // char, and a plain char above 0x7F may be negative.
    if (!std::isspace(static_cast<unsigned char>(c))) out += c;
  }
  return out;
}

// The file format, written out once more by hand: any drift of the program's
// schema from it fails here.
const std::map<std::string, std::string> kSyncDbSchema = {
    {"SFolder",
     "CREATE TABLE SFolder (SF_id BIGINT PRIMARY KEY, SF_Name TEXT COLLATE UNICODE, PCFolder TEXT "
     "COLLATE UNICODE, AccountFolder TEXT, SF_Status SMALLINT(255), SiteSHid BIGINT, SF_ParentId "
     "BIGINT, SF_UpdateHash TEXT)"},
    {"SFolder_SF_Status", "CREATE INDEX SFolder_SF_Status ON SFolder (SF_Status)"},
    {"STask",
     "CREATE TABLE STask (ST_id BIGINT, SF_id BIGINT, DT_id BIGINT, DateLocal DATETIME, ST_Status "
     "SMALLINT(255), ST_Action SMALLINT(255), DoNotSync SMALLINT(1), InProccess SMALLINT(1), Retry "
     "INTEGER, ST_ErrorText TEXT, ST_Directory TEXT COLLATE UNICODE, ST_isFile SMALLINT(1), "
     "ST_Name TEXT COLLATE UNICODE, ST_DownloadLink TEXT, ST_DirectLink TEXT, PreviewLink TEXT, "
     "ST_Size BIGINT, ST_ParentId BIGINT, Date DATETIME, md5 TEXT, shared SMALLINT(1), StopType "
     "SMALLINT(255), ShortcutTarget TEXT COLLATE UNICODE, ErrorType SMALLINT(255), Reanalyze "
     "INTEGER, PRIMARY KEY(ST_id , ST_isFile), FOREIGN KEY(DT_id) REFERENCES DTask(DT_id), "
     "FOREIGN KEY(SF_id) REFERENCES SFolder(SF_id))"},
    {"STask_ST_id", "CREATE INDEX STask_ST_id ON STask (ST_id)"},
    {"STask_DT_id", "CREATE INDEX STask_DT_id ON STask (DT_id)"},
    {"STask_SF_id", "CREATE INDEX STask_SF_id ON STask (SF_id)"},
    {"STask_ST_Status", "CREATE INDEX STask_ST_Status ON STask (ST_Status)"},
    {"STask_ST_Name_ST_Directory",
     "CREATE INDEX STask_ST_Name_ST_Directory ON STask (ST_Name, ST_Directory)"},
    {"STask_ST_ParentId", "CREATE INDEX STask_ST_ParentId ON STask (ST_ParentId)"},
    {"DTask",
     "CREATE TABLE DTask (DT_id BIGINT, DT_Name TEXT COLLATE UNICODE, IsFile SMALLINT(1), URL "
     "TEXT, FileSize BIGINT, LoadSize BIGINT, DT_Directory TEXT COLLATE UNICODE, DT_Status "
     "SMALLINT(255), SegmentsCount INTEGER, SubLevel INTEGER, Elapsed BIGINT, TempFile TEXT "
     "COLLATE UNICODE, DT_Action SMALLINT(255), DT_ParentId BIGINT, FileDataCenter INTEGER, "
     "UploadUrl TEXT, UpdateFileId BIGINT, UpdateFileName TEXT COLLATE UNICODE, DT_ErrorText "
     "TEXT, DT_Modified SMALLINT(1), DT_md5 TEXT, DT_UploadId BIGINT, DT_ListPos BIGINT, "
     "DT_URLType SMALLINT(255), DT_FromCorvane SMALLINT(1), DT_User TEXT COLLATE UNICODE, "
     "PRIMARY KEY( DT_id))"},
    {"DTask_DT_Status", "CREATE INDEX DTask_DT_Status ON DTask (DT_Status)"},
    {"DTask_DT_Name_DT_Directory",
     "CREATE INDEX DTask_DT_Name_DT_Directory ON DTask (DT_Name, DT_Directory)"},
    {"SegmentOk",
     "CREATE TABLE SegmentOk (DT_id BIGINT, SStart BIGINT, SFinish BIGINT, SFileName TEXT COLLATE "
     "UNICODE, FOREIGN KEY(DT_id) REFERENCES DTask(DT_id))"},
    {"SegmentOk_DT_id", "CREATE INDEX SegmentOk_DT_id ON SegmentOk (DT_id)"},
    {"SHistoryTask",
     "CREATE TABLE SHistoryTask (ST_id BIGINT, HT_Name TEXT COLLATE UNICODE, HT_IsFile "
     "SMALLINT(1), HT_DownloadLink TEXT, HT_DirectLink TEXT COLLATE UNICODE, HT_Directory TEXT "
     "COLLATE UNICODE, HT_Action SMALLINT(255), HT_Size BIGINT, HT_Elapsed BIGINT, TimeFinish "
     "DATETIME, OptionalStr TEXT COLLATE UNICODE, ComputerName TEXT COLLATE UNICODE, FOREIGN "
     "KEY(ST_id) REFERENCES STask(ST_id))"},
    {"SHistoryTask_ST_id", "CREATE INDEX SHistoryTask_ST_id ON SHistoryTask (ST_id)"},
    {"Config", "CREATE TABLE Config (Key TEXT, Value TEXT)"},
    {"Config_Key", "CREATE INDEX Config_Key ON Config (Key)"},
    {"LocalItem",
     "CREATE TABLE LocalItem (LI_Id INTEGER PRIMARY KEY, LI_Name TEXT COLLATE UNICODE, "
     "LI_Directory TEXT COLLATE UNICODE, LI_IsFile SMALLINT(1), LI_Size BIGINT, LI_Date DATETIME, "
     "LI_Md5 TEXT)"},
    {"LocalItem_LI_Name_LI_Directory",
     "CREATE INDEX LocalItem_LI_Name_LI_Directory ON LocalItem (LI_Name, LI_Directory)"},
    {"SiteTask",
     "CREATE TABLE SiteTask (SiteTask_Date DATETIME, SiteTask_FileId BIGINT, SiteTask_IsFile "
     "SMALLINT(1), SiteTask_ID BIGINT, SiteTask_Operation SMALLINT(1), SiteTask_ParentDirId "
     "BIGINT, SiteTask_SourceDirId BIGINT, SiteTask_SourceFileId BIGINT, SiteTask_ComputerName "
     "TEXT, SiteTask_Checked SMALLINT(1))"},
    {"SiteTask_SiteTask_ID", "CREATE INDEX SiteTask_SiteTask_ID ON SiteTask (SiteTask_ID)"},
    {"SiteTask_SiteTask_Checked",
     "CREATE INDEX SiteTask_SiteTask_Checked ON SiteTask (SiteTask_Checked)"},
    {"SiteTask_SiteTask_FileId",
     "CREATE INDEX SiteTask_SiteTask_FileId ON SiteTask (SiteTask_FileId)"},
    {"HistoryItem",
     "CREATE TABLE HistoryItem (HI_ID INTEGER PRIMARY KEY, HI_IsFile SMALLINT(1), HI_Name TEXT "
     "COLLATE UNICODE, HI_DownloadLink TEXT COLLATE UNICODE, HI_DirectLink TEXT COLLATE UNICODE, "
     "HI_PreviewLink TEXT COLLATE UNICODE, HI_Size BIGINT, HI_ParentId BIGINT, HI_Date DATETIME, "
     "HI_Shared SMALLINT(1), HI_MD5 TEXT, HI_DownloadCount BIGINT, HI_Removed SMALLINT(1), "
     "HI_NeedUpdate SMALLINT(1), HI_FileType SMALLINT(1), HI_HasMembers SMALLINT(1), HI_Access "
     "TEXT)"},
    {"HistoryItem_HI_IsFile", "CREATE INDEX HistoryItem_HI_IsFile ON HistoryItem (HI_IsFile)"},
    {"FileUploadInfo",
     "CREATE TABLE FileUploadInfo (FUI_ParentID BIGINT, FUI_UpdateFileName TEXT COLLATE UNICODE, "
     "FUI_FullSize BIGINT, FUI_FileId BIGINT, FUI_FreeSpace BIGINT, FUI_MaxFileSize BIGINT, "
     "FUI_Mess TEXT COLLATE UNICODE, FUI_UploadUrl TEXT COLLATE UNICODE, FUI_DTaskID BIGINT)"},
    {"FileUploadInfo_FUI_DTaskID",
     "CREATE INDEX FileUploadInfo_FUI_DTaskID ON FileUploadInfo (FUI_DTaskID)"},
    {"FileUploadInfo_FUI_ParentID_FUI_UpdateFileName",
     "CREATE INDEX FileUploadInfo_FUI_ParentID_FUI_UpdateFileName ON FileUploadInfo "
     "(FUI_ParentID, FUI_UpdateFileName)"},
    {"FolderPermission",
     "CREATE TABLE FolderPermission (FP_FolderID BIGINT PRIMARY KEY, FP_ShareMode SMALLINT(1), "
     "FP_Access SMALLINT(1), FP_Password TEXT, FP_Subdomain TEXT, FP_SharedWithMe SMALLINT(1), "
     "FP_HasInvites SMALLINT(1))"},
    {"DeleteQueue",
     "CREATE TABLE DeleteQueue (Q_FileID BIGINT, Q_IsFile SMALLINT(1), Q_ParentDirID BIGINT)"},
    {"fileid_isfile_DeleteQueue",
     "CREATE INDEX fileid_isfile_DeleteQueue ON DeleteQueue (Q_FileID,Q_IsFile)"},
    {"MoveQueue",
     "CREATE TABLE MoveQueue (Q_FileID BIGINT, Q_IsFile SMALLINT(1), Q_ParentDirID BIGINT)"},
    {"fileid_isfile_MoveQueue",
     "CREATE INDEX fileid_isfile_MoveQueue ON MoveQueue (Q_FileID,Q_IsFile)"},
    {"CancelQueue", "CREATE TABLE CancelQueue (CQ_FileID BIGINT, CQ_Name TEXT COLLATE UNICODE)"},
    {"fileid_isfile_CancelQueue",
     "CREATE INDEX fileid_isfile_CancelQueue ON CancelQueue (CQ_FileID)"},
};

// The listing tables share one set of 27 columns and differ only in name, so a column added here
// is expected in each of them. The key is the pair (ID, IsFile): two rows may carry the same ID as
// long as their IsFile differs.
std::string ListingTable(const std::string& name) {
  return "CREATE TABLE " + name +
         " (ID BIGINT, IsFile SMALLINT(1), Name TEXT COLLATE UNICODE, DownloadLink "
         "TEXT COLLATE UNICODE, DirectLink TEXT COLLATE UNICODE, PreviewLink TEXT COLLATE "
         "UNICODE, Size BIGINT, ParentID BIGINT, Date DATETIME, Shared SMALLINT(1), MD5 TEXT "
         "COLLATE UNICODE, DownloadCount BIGINT, Removed SMALLINT(1), NeedUpdate SMALLINT(1), "
         "FileData BLOB, FileDataSize BIGINT, FileType INTEGER, Highlighted SMALLINT(1), "
         "SRCH_Description TEXT COLLATE UNICODE, SRCH_DownloadsCount TEXT COLLATE UNICODE, "
         "SRCH_UploadDateFormat TEXT COLLATE UNICODE, SRCH_UploadDate TEXT COLLATE UNICODE, "
         "SRCH_FlashPreviewUrl TEXT COLLATE UNICODE, SRCH_User TEXT COLLATE UNICODE, SRCH_SizeStr "
         "TEXT COLLATE UNICODE, SRCH_PageNum TEXT COLLATE UNICODE, SRCH_ProfileURL TEXT COLLATE "
         "UNICODE, PRIMARY KEY(ID, IsFile))";
}

// Adds three entries for each of the five listing tables, 15 in all, to the fixed part of the
// schema. "Files", for example, brings the table Files and the indexes Files_ID_IsFile and
// Files_ParentID.
std::map<std::string, std::string> ExpectedSyncDb() {
  // Plain auto drops the const and makes a copy, so the shared constant stays unchanged while
  // entries are added.
  auto schema = kSyncDbSchema;
  // The list holds string literals; declaring the loop variable as std::string converts each one,
  // without which name + "_ID_IsFile" would try to add two pointers and not compile.
  for (const std::string name : {"Files", "Favourites", "Recycled", "Searched", "GetDirItems"}) {
    schema[name] = ListingTable(name);
    schema[name + "_ID_IsFile"] = "CREATE INDEX " + name + "_ID_IsFile ON " + name + " (ID,IsFile)";
    schema[name + "_ParentID"] = "CREATE INDEX " + name + "_ParentID ON " + name + " (ParentID)";
  }
  return schema;
}

// The queue file has one table and five indexes on it. It is compared apart from sync.db, so an
// object created in the wrong file is reported twice: as missing in one comparison and as
// unexpected in the other.
const std::map<std::string, std::string> kSyncQueueDbSchema = {
    {"SyncQueue",
     "CREATE TABLE SyncQueue (SQ_Id INTEGER PRIMARY KEY, SQ_Name TEXT COLLATE UNICODE, "
     "SQ_Directory TEXT COLLATE UNICODE, SQ_isFile SMALLINT(1), SQ_Action SMALLINT(255), SQ_Time "
     "BIGINT, SQ_NewValue TEXT COLLATE UNICODE, SQ_Source SMALLINT(255), SQ_STask_Id BIGINT, "
     "SQ_isTempFile SMALLINT(1), SQ_Unknown SMALLINT(1), SQ_SFolderID BIGINT, SQ_isHidden "
     "SMALLINT(1), SQ_FirstAction SMALLINT(255))"},
    {"SyncQueue_SQ_Action", "CREATE INDEX SyncQueue_SQ_Action ON SyncQueue (SQ_Action)"},
    {"SyncQueue_SQ_FirstAction",
     "CREATE INDEX SyncQueue_SQ_FirstAction ON SyncQueue (SQ_FirstAction)"},
    {"SyncQueue_SQ_Source", "CREATE INDEX SyncQueue_SQ_Source ON SyncQueue (SQ_Source)"},
    {"SyncQueue_SQ_Time", "CREATE INDEX SyncQueue_SQ_Time ON SyncQueue (SQ_Time)"},
    {"SyncQueue_SQ_Name_SQ_Directory",
     "CREATE INDEX SyncQueue_SQ_Name_SQ_Directory ON SyncQueue (SQ_Name, SQ_Directory)"},
};

// Reports each difference as a non-fatal failure, so one run lists everything that drifted instead
// of stopping at the first object. A change made on purpose has to be repeated in the maps above.
void ExpectSchema(const std::map<std::string, std::string>& expected,
                  const std::map<std::string, std::string>& actual) {
  for (const auto& [name, sql] : expected) {
    const auto found = actual.find(name);
    if (found == actual.end()) {
      ADD_FAILURE() << "missing: " << name;
      // Without this the next statement would dereference the end iterator.
      continue;
    }
    EXPECT_EQ(WithoutBlanks(found->second), WithoutBlanks(sql)) << name;
  }
  // The first pass cannot see objects that exist only in the file; this one finds them by name
  // alone, as the SQL of shared names has been compared already. Indexes that SQLite makes by
  // itself for a key such as PRIMARY KEY(ID, IsFile) do not turn up here, because their sql is
  // NULL and Schema leaves such rows out.
  for (const auto& [name, sql] : actual) {
    EXPECT_TRUE(expected.count(name)) << "unexpected: " << name;
  }
}

std::string JournalMode(TLumoSqlBase& connection) {
  std::unique_ptr<TLumoSqlTable> row;
  return connection.ExecSQL("PRAGMA journal_mode", row) ? row->ReadStr(0) : "";
}

// CreatedNew is read before CreateDB is called, so the flag has to be right as soon as the
// TSQLiteDB object has been constructed.
TEST_F(DBTest, CreateDBInAnEmptyFolderMakesTheWholeSchema) {
  EXPECT_TRUE(db->CreatedNew);
  db->CreateDB();
  EXPECT_TRUE(fs::exists(SyncDb()));
  EXPECT_TRUE(fs::exists(QueueDb()));
  // Sync() returns a temporary shared_ptr, which lives until the end of the whole statement; the
  // reference handed to Schema is therefore valid during the call, and the map comes back by
  // value.
  ExpectSchema(ExpectedSyncDb(), Schema(*Sync()));
  ExpectSchema(kSyncQueueDbSchema, Schema(*Queue()));
  EXPECT_EQ(ConfigText("db_version"), "7.0.0");
  EXPECT_EQ(Sync()->ExecInt("SELECT count(*) FROM Config"), 1);  // "version" is the caller's
  EXPECT_TRUE(db->CheckAllTables());
  // The journal mode is a property of each database file, so both connections are asked.
  EXPECT_EQ(JournalMode(*Sync()), "wal");
  EXPECT_EQ(JournalMode(*Queue()), "wal");
}

// Puts rows into three tables and runs CreateDB a second time on the same files. The two queued
// rows and the SFolder row have to survive, while FileUploadInfo has to come out empty.
TEST_F(DBTest, CreateDBOnExistingFilesKeepsTheQueueAndEmptiesUploadInformation) {
  db->CreateDB();
  ASSERT_TRUE(Queue()->ExecSQL("INSERT INTO SyncQueue (SQ_Name) VALUES ('a'), ('b')"));
  ASSERT_TRUE(Sync()->ExecSQL("INSERT INTO FileUploadInfo (FUI_DTaskID) VALUES (5)"));
  ASSERT_TRUE(Sync()->ExecSQL("INSERT INTO SFolder (SF_id, SF_Name) VALUES (1, 'Sync')"));
  DBResetAll(false);  // as the application's reset does before it deletes sync.db

  // After the reset the files are inactive and Sync() would throw; CreateDB activates them again,
  // so the counts below read what is stored in the files.
  db->CreateDB();
  EXPECT_EQ(Queue()->ExecInt("SELECT count(*) FROM SyncQueue"), 2);
  EXPECT_EQ(Sync()->ExecInt("SELECT count(*) FROM FileUploadInfo"), 0);
  EXPECT_EQ(Sync()->ExecInt("SELECT count(*) FROM SFolder"), 1);
  // Still one row: the second run must not add another db_version entry beside the first.
  EXPECT_EQ(Sync()->ExecInt("SELECT count(*) FROM Config"), 1);
}

// SF_Name and PCFolder are declared COLLATE UNICODE and AccountFolder is not, so the same change
// of letter case matches in the first two and fails in the third.
TEST_F(DBTest, NamesCompareWithoutCaseOnlyInUnicodeColumns) {
  db->CreateDB();
  ASSERT_TRUE(Sync()->ExecSQL(
      "INSERT INTO SFolder (SF_id, SF_Name, PCFolder, AccountFolder) VALUES (1, 'Ärger', "
      "'/Home/Sync', '/Server/Sync')"));
  // The umlaut matters here: SQLite's built-in NOCASE folds only the ASCII letters, so it would
  // keep 'Ä' and 'ä' apart and the count would be 0.
  EXPECT_EQ(Sync()->ExecInt("SELECT count(*) FROM SFolder WHERE SF_Name = 'äRGER'"), 1);
  EXPECT_EQ(Sync()->ExecInt("SELECT count(*) FROM SFolder WHERE PCFolder = '/home/sync'"), 1);
  EXPECT_EQ(Sync()->ExecInt("SELECT count(*) FROM SFolder WHERE AccountFolder = '/server/sync'"),
            0);
  // Id and kind are the key of STask; foreign keys are not enforced.
  ASSERT_TRUE(Sync()->ExecSQL("INSERT INTO STask (ST_id, ST_isFile, DT_id) VALUES (7, -1, 99)"));
  // The ID 7 is already taken, but with ST_isFile -1; the pair (7, 0) is a new key and is
  // accepted. The row before it names DT_id 99, for which there is no DTask row.
  ASSERT_TRUE(Sync()->ExecSQL("INSERT INTO STask (ST_id, ST_isFile) VALUES (7, 0)"));
  // The same pair once more violates the primary key. ExecSQL reports this by throwing and not by
  // returning false, so a caller that looks only at the result would miss the way it fails.
  EXPECT_THROW(Sync()->ExecSQL("INSERT INTO STask (ST_id, ST_isFile) VALUES (7, 0)"), TDBException);
}

}  // namespace
}  // namespace vexil::test
