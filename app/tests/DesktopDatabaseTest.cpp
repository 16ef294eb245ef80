// The signed-in account's sync.db at sign-in, over real files in a sandbox:
// the check, the reset, the import of an older version's XML state and the
// work tables.
#include "app/controller/DesktopDatabase.h"

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/controller/MainController.h"
#include "database/DB.h"
#include "database/LumoSqlConnectMgr.h"
#include "foundation/Format.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/LocalDisk.h"
#include "foundation/TextTable.h"
#include "foundation/tests/LogTestSupport.h"
#include "model/LocalProcNames.h"
#include "model/SyncController.h"
#include "model/SyncQueueRow.h"
#include "platform/Trash.h"
#include "serverapi/AccountServices.h"
#include "sync/SyncHistory.h"
#include "tests/support/ScriptedDialogs.h"

namespace vexil::test {
namespace {

namespace fs = std::filesystem;
using enum TTableList;

// Sets up the program-wide objects that the sign-in code reads: the main desktop state, the
// interface controller, the sync object and the global database. They are shared by the whole
// process, so the destructor takes down what the constructor put up.
class DesktopDatabaseTest : public LogTest {
 protected:
  DesktopDatabaseTest() {
    desktop->FLoggedIn = true;
    Log().SetLogFileName(logFile);
    // The fourth number does not appear in the stored version as the tests read it, "4.0.12".
    desktop->Version = {4, 0, 12, 7};
    desktop->Path.userDir = sandbox.Dir("home/.local/share/Vexil").string();
    desktop->Path.myUserDir = sandbox.Dir("home/.local/share/Vexil/ann@example.com").string();
    CreateInterfaceController();
    gSync.Set(std::make_unique<TSync>());
    // Comes after the user's folder is set, since the database's name leads into that folder.
    CreateGlobalDB(GetFullDBName());
    AccountServices().SendUsageEvent.Set([this](const std::string& e) { events.push_back(e); });
  }
  ~DesktopDatabaseTest() override {
    // The handler holds a pointer to this fixture and must be gone before the fixture is.
    AccountServices().SendUsageEvent.Set(nullptr);
    // A test may have left its fault hook in place; the next test needs a disk without faults.
    LocalDisk::SetDiskFault(nullptr);
    gSync.Free();
    FreeGlobalDB();
    DBResetAll(true);
    FreeInterfaceController();
    FreeMainController();
  }

  std::string UserFile(const std::string& name) const {
    return (fs::path(desktop->Path.myUserDir) / name).string();
  }
  // Writes into the same folder that UserFile names, but by its path relative to the sandbox.
  void Write(const std::string& name, const std::string& text) const {
    sandbox.WriteFile("home/.local/share/Vexil/ann@example.com/" + name, text);
  }
  std::shared_ptr<TSQLiteDB> Db() const { return GlobalDB(); }
  // Runs on the configuration's connection, also for the folder, item and transfer tables. The
  // queue table is counted through its own connection instead.
  std::int64_t Count(const std::string& sql) const {
    return Db()->GetConnection(tlConfig)->ExecInt64(sql);
  }
  std::string ConfigText(const std::string& key) const {
    return TMyProc::VersionToStr(Db()->GetConfigValue(key), false, true, false);
  }
  // The assertion returns from this helper alone; the test that called it goes on and is marked as
  // failed.
  void Exec(const std::string& sql) const {
    ASSERT_TRUE(Db()->GetConnection(tlConfig)->ExecSQL(sql));
  }
  // A stored database as a running program leaves it: tables, version, and
  // a top-level folder row with its root item.
  void StoredDatabase(const std::string& version = "4.0.12") {
    // The reset comes first: it makes the tables, and it would wipe a version or folder stored
    // before it.
    ResetDB(false);
    ASSERT_TRUE(Db()->SetConfigValue("version", version));
    StoreFolder(7, 0, "/s/Vexil");
  }
  // Stores a folder row and its root item under one id, the item pointing back to the folder
  // through SFolder_id. The root's status is a parameter because ClearTables decides by it.
  void StoreFolder(std::int64_t id, std::int64_t parent, const std::string& path,
                   TSyncTaskStatus rootStatus = TSyncTaskStatus::stsSynced) {
    TSyncFolder folder;
    folder.ID = id;
    folder.ParentID = parent;
    folder.Name = fs::path(path).filename().string();
    folder.PCFolder = path;
    ASSERT_TRUE(Db()->AddItem(tlSFolder, &folder));
    TOwnedRef<TSyncTask> root(new TSyncTask);
    root->id = id;
    root->isFile = false;
    root->SFolder_id = id;
    root->name = folder.Name;
    root->directory = fs::path(path).parent_path().string();
    root->Status = rootStatus;
    ASSERT_TRUE(root->Save({}, true));
  }
  std::int64_t Folders() const { return Count("SELECT COUNT(*) FROM " + TableName(tlSFolder)); }
  std::int64_t Items() const { return Count("SELECT COUNT(*) FROM " + TableName(tlSTask)); }
  // Trashed files lie in the "files" subfolder, as in the freedesktop trash layout.
  static bool InTrash(const std::string& name) {
    return fs::exists(fs::path(TrashFolder()) / "files" / name);
  }

  std::vector<std::string> events;
};

// ---- The check at sign-in ----

TEST_F(DesktopDatabaseTest, WithoutADatabaseANewOneHoldsTheRunningVersionAndTheCheckFileIsMade) {
  CheckDB();
  EXPECT_TRUE(fs::exists(GetFullDBName()));
  EXPECT_EQ(ConfigText("version"), "4.0.12");
  EXPECT_TRUE(Db()->CheckAllTables());
  // The check file holds a single byte of value 1. It stays after the check, so the next start
  // finds it if the run does not end properly.
  EXPECT_EQ(Sandbox::ReadFile(GetCheckFileName()), std::string(1, '\x01'));
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(Contains(LogUpToNow(), "TDesktop.ResetDB"));
}

TEST_F(DesktopDatabaseTest, ACheckFileLeftByACrashedRunGivesOneReanalyzeEventAndStays) {
  StoredDatabase();
  // Stands there before the check starts, as after a run that never removed it. The stored
  // database has the running version, so nothing but the file causes the event.
  Write("sync.db.chk", std::string(1, '\x01'));
  CheckDB();
  EXPECT_EQ(events, std::vector<std::string>{"Reanalize"});
  EXPECT_TRUE(ExistsCheckFile());
  EXPECT_EQ(Folders(), 1) << "a current database is kept";
}

TEST_F(DesktopDatabaseTest, AFileThatIsNoDatabaseIsSetAsideNumberedAndANewOneMade) {
  // The second round finds sync.db.bad already taken and must use the next name without
  // overwriting the first. The text written contains the expected name, so a copy under the wrong
  // name is noticed.
  for (const char* kept : {"sync.db.bad", "sync.db.bad.2"}) {
    // Done before the file is replaced, because the check of the round before used the database at
    // this path.
    DBResetAll(false);
    fs::remove(GetFullDBName());
    Write("sync.db", std::string("no database here ") + kept);
    CheckDB();
    EXPECT_EQ(Sandbox::ReadFile(UserFile(kept)), std::string("no database here ") + kept);
    EXPECT_EQ(ConfigText("version"), "4.0.12");
  }
}

TEST_F(DesktopDatabaseTest, TheStoredVersionDecidesBetweenKeepingUpgradingAndResetting) {
  struct Case {
    const char* name;
    std::string version;
    std::string restVersion;
    bool breakTable;
    // StoredDatabase puts in one folder, so 1 means the data was kept and 0 that the database was
    // made anew.
    std::int64_t folders;  // after the check
  };
  const std::vector<Case> cases = {
      {"current", "4.0.12", "", false, 1},
      {"older, upgraded", "3.9.0", "", false, 1},
      {"older, upgrade fails", "1.0.0", "", true, 0},
      {"REST client's", "4.0.12", "1.0.0", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StoredDatabase(c.version);
    if (!c.restVersion.empty()) {
      // This entry alone forces a reset, even though the version beside it is the running one.
      ASSERT_TRUE(Db()->SetConfigValue("RESTversion", c.restVersion));
    }
    // Takes the item table away so that the upgrade from 1.0.0 fails; the check then falls back to
    // a reset.
    if (c.breakTable) Exec("DROP TABLE " + TableName(tlSTask));
    CheckDB();
    EXPECT_EQ(Folders(), c.folders);
    EXPECT_EQ(ConfigText("version"), "4.0.12");
    EXPECT_TRUE(Db()->CheckAllTables());
  }
}

TEST_F(DesktopDatabaseTest, AResetForTheRestClientRemembersTheFirstTopLevelFolderByRow) {
  ResetDB(false);
  // Stored first but with a parent, so it is passed over. Of the two top-level folders, 8 was
  // stored before 3 and wins although its id is higher.
  StoreFolder(9, 8, "/s/Vexil/Linked");
  StoreFolder(8, 0, "/s/First");
  StoreFolder(3, 0, "/s/Second");
  ASSERT_TRUE(Db()->SetConfigValue("RESTversion", "1.0.0"));
  EXPECT_FALSE(OldFolderPathExists());
  CheckDB();
  EXPECT_EQ(Folders(), 0);
  EXPECT_TRUE(OldFolderPathExists());
  EXPECT_EQ(GetOldFolderPath(false, false), "/s/First");
}

// ---- The reset ----

TEST_F(DesktopDatabaseTest, AResetDeletesTheLogFilesOfTheOldDatabaseToo) {
  StoredDatabase();
  // Lets the old database go before files are put next to it under its name.
  DBResetAll(false);
  // SQLite takes a "-wal" file beside a database as part of it, so an old log must not stay next
  // to the new file.
  Write("sync.db-wal", "old log");
  Write("sync.db-shm", "old index");
  ResetDB(false);
  EXPECT_EQ(Folders(), 0);
  // The new database may have made files of the same names itself. The test therefore accepts that
  // they exist and rejects the old content.
  EXPECT_FALSE(fs::exists(UserFile("sync.db-shm")) &&
               Sandbox::ReadFile(UserFile("sync.db-shm")) == "old index");
  EXPECT_FALSE(fs::exists(UserFile("sync.db-wal")) &&
               Sandbox::ReadFile(UserFile("sync.db-wal")) == "old log");
}

TEST_F(DesktopDatabaseTest, ADeleteThatFailsAsksOkToRetryAndCancelToGiveUp) {
  StoredDatabase();
  int failures = 0;
  LocalDisk::SetDiskFault([&](std::string_view step, const std::string& path) {
    // The counter goes down only when step and path match, and each positive value fails one
    // delete. From 1, the first try gives EBUSY and the second passes, leaving -1, so it has to be
    // set again for the second half.
    return step == "delete" && path == GetFullDBName() && failures-- > 0 ? EBUSY : 0;
  });
  ScriptedDialogs dialogs;

  failures = 1;
  // The answer is laid ready beforehand, because ResetDB asks while it runs.
  dialogs.Answer(mrOk);
  ResetDB(false);
  ASSERT_EQ(dialogs.Count(), 1u);
  const TMessageDialogRequest box = dialogs.Last();
  EXPECT_EQ(box.caption, "Vexil");
  EXPECT_EQ(box.text, Format(TranslatedText("SyncTranslation", "mesBox5_"),
                             {std::string("sync.db"), TranslatedText("Common", "OK")}));
  EXPECT_TRUE(box.buttons.Contains(mbOK));
  EXPECT_TRUE(box.buttons.Contains(mbCancel));
  EXPECT_EQ(Folders(), 0) << "the second try deleted it";

  // Gives the new database some content again before the second reset, the one that is cancelled.
  StoreFolder(7, 0, "/s/Vexil");
  failures = 1;
  dialogs.Answer(mrCancel);
  // Caught by hand so that the message can be compared as well as the type.
  try {
    ResetDB(false);
    ADD_FAILURE() << "Cancel gives up";
  } catch (const TDBException& e) {
    EXPECT_EQ(std::string(e.what()),
              Format(TranslatedText("Errors", "unableToUpdate"), {std::string("sync.db")}));
  }
  EXPECT_TRUE(fs::exists(GetFullDBName()));
}

// ---- The import of an older version's files ----

const char* const kSyncXml =
    "<XMLSync><curLocalID>-60</curLocalID><Folders><F><Name>Docs</Name>"
    "<PCFolder>/s/Docs</PCFolder><AccountFolder>/Docs</AccountFolder><Id>300</Id>"
    "<Status>3</Status></F></Folders></XMLSync>";

// One item of the folder with id 300, the same id as in kSyncXml. Here isFile is written as -1 or
// 0, while the transfer and history files write True, so the import meets both forms.
std::string ItemXml(const std::string& name, std::int64_t id, bool isFile, int status = 1) {
  return "<S><name>" + name + "</name><isFile>" + (isFile ? "-1" : "0") + "</isFile><id>" +
         std::to_string(id) +
         "</id><size>10</size><parentId>300</parentId><directory>/s</directory>"
         "<date>17.12.2026 9:05:30</date><dateLocal>17.12.2026 9:05:30</dateLocal>"
         "<Status>" +
         std::to_string(status) + "</Status><Action>0</Action></S>";
}

class LegacyConvertTest : public DesktopDatabaseTest {
 protected:
  // The item and transfer files carry the folder's id, 300, in their names. Transfer 21 belongs to
  // item 21, a.bin: 10 of its 20 bytes are loaded, which is the segment 0-9 with both ends
  // counted.
  void WriteLegacy(const std::string& items) {
    Write("sync.xml", kSyncXml);
    Write("sync.stasks.300.xml", "<X><STasks>" + items + "</STasks></X>");
    Write("sync.dtasks.300.xml",
          "<X><DTasks><D><isFile>True</isFile><Name>a.bin</Name><FileSize>20</FileSize>"
          "<LoadSize>10</LoadSize><Status>3</Status><SubLevel>0</SubLevel><Elapsed>0</Elapsed>"
          "<Id>21</Id><Action>2</Action><parentID>300</parentID><SegmentsOK>"
          "<Segment0>0-9</Segment0></SegmentsOK></D></DTasks></X>");
    Write("shistory.xml",
          "<H><Tasks><T><name>a.txt</name><isFile>True</isFile><Action>3</Action><size>1</size>"
          "<Elapsed>1</Elapsed><TimeFinish>17.12.2026 6:05:09</TimeFinish></T></Tasks></H>");
  }
  // The folder's own root item, a file with a transfer and a file without one.
  static std::string LegacyItems() {
    return ItemXml("Docs", 300, false) + ItemXml("a.bin", 21, true, 0) + ItemXml("b.txt", 22, true);
  }
};

TEST_F(LegacyConvertTest, WithoutSyncXmlNothingIsImportedAndTheAnswerIsTrue) {
  // No file to import still leaves a usable, empty database with the running version.
  EXPECT_TRUE(ConvertDB({}));
  EXPECT_EQ(Folders(), 0);
  EXPECT_EQ(ConfigText("version"), "4.0.12");
}

TEST_F(LegacyConvertTest, TheFilesAreImportedInOrderThenMovedToTheTrash) {
  WriteLegacy(LegacyItems());
  ASSERT_TRUE(ConvertDB({}));
  EXPECT_EQ(Folders(), 1);
  EXPECT_EQ(Items(), 3);
  const auto file = Db()->GetSTaskById(300, 21, true);
  ASSERT_TRUE(file);
  // The item's XML names no transfer; the link is made during the import because item and transfer
  // share the id.
  EXPECT_EQ(file->DTask_id, 21);
  const auto task = Db()->GetDTaskById(21, true);
  ASSERT_TRUE(task);
  EXPECT_EQ(task->Status, TDownloadTaskStatus::dtsStoped);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM " + TableName(tlSegmentOk)), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM " + TableName(tlSHistory)), 1);
  // Moving the files away keeps a later start from importing them a second time.
  for (const char* name :
       {"sync.xml", "sync.stasks.300.xml", "sync.dtasks.300.xml", "shistory.xml"}) {
    EXPECT_FALSE(fs::exists(UserFile(name))) << name;
    EXPECT_TRUE(InTrash(name)) << name;
  }
  EXPECT_EQ(Sync().List.Count(), 0) << "the imported lists are emptied";
  EXPECT_EQ(SyncHistory()->Tasks.Count(), 0);
}

TEST_F(LegacyConvertTest, AFailingSaveRollsBackAndTheCheckResetsWithTheFilesInPlace) {
  // A second item with id 22 makes the save fail after other rows have already been written.
  WriteLegacy(LegacyItems() + ItemXml("b twice.txt", 22, true));
  EXPECT_FALSE(ConvertDB({}));
  EXPECT_EQ(Items(), 0) << "the folder's items and transfers went in one transaction";
  EXPECT_EQ(Count("SELECT COUNT(*) FROM " + TableName(tlDTask)), 0);
  EXPECT_TRUE(Contains(LogUpToNow(), "TDesktop.ConvertDB"));
  // The files stay where they are, because they are moved only after an import that succeeded.
  for (const char* name : {"sync.xml", "sync.stasks.300.xml", "sync.dtasks.300.xml"}) {
    EXPECT_TRUE(fs::exists(UserFile(name))) << name;
  }

  // With no version stored, the check cannot take this database for a current one. It ends with an
  // empty database of the running version and leaves sync.xml alone.
  ASSERT_TRUE(Db()->GetConnection(tlConfig)->ExecSQL(
      "DELETE FROM " + TableName(tlConfig) + " WHERE " + Db()->ConfigTable().Key + " = 'version'"));
  CheckDB();
  EXPECT_EQ(Folders(), 0);
  EXPECT_EQ(ConfigText("version"), "4.0.12");
  EXPECT_TRUE(fs::exists(UserFile("sync.xml")));
}

// ---- The work tables ----

TEST_F(DesktopDatabaseTest, TheUploadInformationGoesOnlyWhenEveryTopLevelRootIsSynced) {
  struct Case {
    const char* name;
    std::vector<TSyncTaskStatus> roots;
    bool emptied;
  };
  using S = TSyncTaskStatus;
  const std::vector<Case> cases = {
      {"no root", {}, true},
      {"all synced", {S::stsSynced, S::stsSynced}, true},
      {"one updated", {S::stsSynced, S::stsUpdated}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetDB(false);
    // The list in memory outlives ResetDB, so the folders of the case before must be taken out
    // separately.
    Sync().List.ClearItems();
    for (size_t i = 0; i < c.roots.size(); ++i) {
      const auto id = static_cast<std::int64_t>(10 + i);
      // Each root goes into the database and, under the same id, into the list in memory: 10 for
      // the first, 11 for the second.
      StoreFolder(id, 0, "/s/Root" + std::to_string(i), c.roots[i]);
      auto* folder = new TSyncFolder();
      folder->ID = id;
      Sync().List.Add(folder);
    }
    const auto& info = Db()->FileUploadInfoTable();
    Exec("INSERT INTO " + info.GetTableName() + " (" + info.DTaskID + ") VALUES (5)");
    ClearTables();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM " + info.GetTableName()), c.emptied ? 0 : 1);
  }
}

// Puts one row of each kind in place: an item whose folder does not exist, a running transfer tied
// to a valid item, and a queue entry. The first ClearTables deals with these, the second with the
// cache folder.
TEST_F(DesktopDatabaseTest, OrphansQueueAndListingsAreClearedAndTransfersStopped) {
  ResetDB(false);
  StoreFolder(10, 0, "/s/Root");
  auto* folder = new TSyncFolder();
  folder->ID = 10;
  folder->PCFolder = sandbox.Dir("home/Root").string();
  Sync().List.Add(folder);
  // The hidden cache folder of an unfinished transfer, one level down.
  const fs::path cache = fs::path(folder->PCFolder) / "Sub" / TLocalProc::kTempExt;
  fs::create_directories(cache);

  TOwnedRef<TSyncTask> orphan(new TSyncTask);
  orphan->id = 50;
  orphan->SFolder_id = 99;  // no such folder
  ASSERT_TRUE(orphan->Save({}, true));
  TOwnedRef<TDownloadTask> running(new TDownloadTask);
  running->id = 60;
  running->Status = TDownloadTaskStatus::dtsLoading;
  ASSERT_TRUE(Db()->AddItem(tlDTask, running.get()));
  TOwnedRef<TSyncTask> item(new TSyncTask);
  item->id = 61;
  item->SFolder_id = 10;
  // Ties transfer 60 to folder 10, which is why that folder's cache must survive the first pass.
  item->DTask_id = 60;
  ASSERT_TRUE(item->Save({}, true));
  TSyncQueueTask queued;
  queued.Name = "x.txt";
  ASSERT_TRUE(Db()->AddItem(tlSyncQueue, &queued));

  ClearTables();
  EXPECT_FALSE(Db()->GetSTaskById(0, 50, true)) << "the orphan item is gone";
  // The folder argument is 0 here and the item of folder 10 is still found, so the lookup above
  // would have found the orphan too.
  EXPECT_TRUE(Db()->GetSTaskById(0, 61, true));
  EXPECT_EQ(Db()->GetDTaskById(60, true)->Status, TDownloadTaskStatus::dtsStoped);
  EXPECT_EQ(
      Db()->GetConnection(tlSyncQueue)->ExecInt64("SELECT COUNT(*) FROM " + TableName(tlSyncQueue)),
      0);
  EXPECT_TRUE(fs::exists(cache)) << "a folder with transfers keeps its cache folders";
  // Without transfer rows nothing needs the cache folder any more, and the second pass removes it.
  Exec("DELETE FROM " + TableName(tlDTask));
  ClearTables();
  EXPECT_FALSE(fs::exists(cache));
  EXPECT_TRUE(fs::is_directory(cache.parent_path())) << "only the cache folder goes";
}

// ---- The previous folder's path ----

TEST_F(DesktopDatabaseTest, TheOldFolderPathComesFromTheActiveFolderAndIsUsedUpOnce) {
  auto* folder = new TSyncFolder();
  folder->ID = 10;
  folder->PCFolder = "/s/Active";
  Sync().List.Add(folder);
  // Takes the path from the folder in the list and remembers it, so OldFolderPathExists is true
  // afterwards.
  EXPECT_EQ(GetOldFolderPath(true, false), "/s/Active");
  EXPECT_TRUE(OldFolderPathExists());
  ClearOldFolderPath();
  EXPECT_FALSE(OldFolderPathExists());

  // Remembers the path again, since the clear above dropped it.
  GetOldFolderPath(true, false);
  // Set to false first, so that the change made by UsingOldFolderPathDone can be seen.
  MainController().needUpdateSFolderStatus = false;
  UsingOldFolderPathDone();
  EXPECT_FALSE(OldFolderPathExists());
  EXPECT_TRUE(MainController().needUpdateSFolderStatus);
}

}  // namespace
}  // namespace vexil::test
