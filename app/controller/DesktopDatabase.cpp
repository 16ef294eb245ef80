/*
 * Decides at sign-in whether the account's database can be kept, is upgraded or is built anew, and
 * clears working data left in it. CheckDB leads: it goes to ResetDB or, by the stored version, to
 * ConvertDB, which upgrades in place or resets and imports the legacy XML files. These steps share
 * the global database connection and Desktop's user folder, so both must be in place before
 * CheckDB runs. ClearTables is a separate step that walks the folder list and so needs it loaded.
 */
#include "app/controller/DesktopDatabase.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>
#include <vector>

#include "app/controller/MainController.h"
#include "database/DB.h"
#include "database/LumoSqlConnectMgr.h"
#include "database/TableList.h"
#include "foundation/CatchAndLog.h"
#include "foundation/Desktop.h"
#include "foundation/Exceptions.h"
#include "foundation/Format.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/LocalDisk.h"
#include "foundation/Log.h"
#include "foundation/MessageDialog.h"
#include "foundation/TextTable.h"
#include "model/SyncController.h"
#include "model/SyncFolderRow.h"
#include "serverapi/AccountServices.h"
#include "sync/LegacyImport.h"
#include "sync/SyncFolderItems.h"
#include "sync/SyncFolderPlacement.h"
#include "sync/SyncFolderTransfers.h"
#include "sync/SyncHistory.h"
#include "sync/SyncList.h"

namespace vexil {
namespace {

namespace fs = std::filesystem;
using enum TTableList;

// What SQLite keeps beside a database file while it is in use.
constexpr const char* kCompanions[] = {"-wal", "-shm", "-journal"};

// An error while asking counts as not there, since the error_code form gives false instead of
// raising.
bool Exists(const std::string& path) {
  std::error_code error;
  return fs::exists(path, error);
}

std::string UserFile(const std::string& name) {
  return (fs::path(Desktop().Path.myUserDir) / name).string();
}

// The database file and its companions as they stand beside it.
std::vector<std::string> DatabaseFiles(const std::string& db) {
  std::vector<std::string> files{db};
  for (const char* suffix : kCompanions) files.push_back(db + suffix);
  return files;
}

// Deletes the database with its companions; the first error number, or 0.
int DeleteDatabaseFiles(const std::string& db) {
  // The database goes first and the loop stops at the first error. A later call skips what is
  // already gone, so ResetDB's retry carries on with the files that remain.
  for (const std::string& file : DatabaseFiles(db)) {
    if (!Exists(file)) continue;
    if (const int error = LocalDisk::Delete(file, false)) return error;
  }
  return 0;
}

// A file that is no database keeps its bytes: it and its companions go to
// the first free "sync.db.bad", "sync.db.bad.2", ... before a new one is made.
void SetAsideUnreadable(const std::string& db) {
  std::string target = db + ".bad";
  for (int n = 2; Exists(target); ++n) target = db + ".bad." + std::to_string(n);
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    // The suffix goes behind the new name too: sync.db-wal becomes sync.db.bad.2-wal beside
    // sync.db.bad.2, so the set still fits together as SQLite names it.
    const std::string from = db + suffix;
    if (!Exists(from)) continue;
    if (const int error = LocalDisk::Rename(from, target + suffix)) {
      throw TLocalException("Unable to set aside " + from + ": " + LocalDisk::ErrorText(error));
    }
  }
  Log().AddText("Unreadable database set aside as " + target, "TDesktop.CheckDB");
}

// Asks whether to try again; Cancel raises.
void AskToRetryDelete() {
  TMessageDialogRequest request;
  request.caption = "Vexil";
  request.text = Format(TranslatedText("SyncTranslation", "mesBox5_"),
                        {std::string("sync.db"), TranslatedText("Common", "OK")});
  request.type = mtError;
  request.buttons = {mbOK, mbCancel};
  request.defaultButton = mbOK;
  bool dontAsk = false;
  TDontShowList* dontShow = nullptr;
  if (InterfaceController()->MessageDlgExTHREAD(dontAsk, dontShow, request) != mrOk) {
    throw TDBException(Format(TranslatedText("Errors", "unableToUpdate"), {"sync.db"}));
  }
}

void MoveToTrash(const std::string& file) {
  if (!Exists(file)) return;
  if (const int error = LocalDisk::Delete(file, true)) {
    Log().AddText("Unable to move " + file + " to the Trash: " + LocalDisk::ErrorText(error),
                  "TDesktop.ConvertDB");
  }
}

std::string FolderFile(const char* kind, const TSyncFolder& folder) {
  return UserFile(std::string("sync.") + kind + "." + std::to_string(folder.ID) + ".xml");
}

// One folder's items and transfers in one transaction; raises when a save fails.
void ImportFolderTasks(TSQLiteDB& db, TSyncFolder& folder) {
  std::unique_ptr<TSyncTaskList> items = LoadSTasksXML(folder);
  if (!items) return;  // a file that does not read is left out
  // Begun after the items were read, so an unreadable file opens no transaction. From here each
  // way out must cancel or end it.
  db.BeginTransaction("TDesktop.ConvertDB", tlSTask, TSQLBeginTransactionType::btGlobal);
  bool saved = false;
  try {
    std::unique_ptr<TDownloadTaskList> tasks = LoadDTasksXML(folder, *items);
    // No transfer list means nothing to save and counts as success; a failed transfer save skips
    // the items, and the transaction is cancelled below.
    saved = (!tasks || SaveDTasks(*tasks, true, true)) && SaveSTasks(*items, true);
  } catch (...) {
    db.CancelTransaction(tlSTask);
    throw;
  }
  if (!saved) {
    db.CancelTransaction(tlSTask);
    throw TDBException(TranslatedText("Errors", "saveToDBs"));
  }
  if (!db.EndTransaction("TDesktop.ConvertDB", tlSTask)) {
    throw TDBException(TranslatedText("Errors", "saveToDBs"));
  }
}

// The legacy history file into the database.
void ImportHistory(TSyncHistory& history) {
  history.Path = Desktop().Path.myUserDir;
  history.FileName = "shistory.xml";
  if (history.LoadXML()) history.Save();
  MoveToTrash(UserFile(history.FileName));
}

void ImportLegacyFiles() {
  TSync& sync = Sync();
  const std::shared_ptr<TSQLiteDB> db = GlobalDB();
  LoadXML(sync.List);
  if (sync.List.Count() > 0 && !Save(sync.List, true)) {
    throw TDBException(TranslatedText("Errors", "saveToDBs"));
  }
  for (int i = 0; i < sync.List.Count(); ++i) ImportFolderTasks(*db, *sync.List.GetItems(i));
  // The files go in a second loop, after the last folder is committed. Were folder 2 of 3 to
  // raise, this loop would not be reached and folder 1's files would still be there for another
  // import.
  for (int i = 0; i < sync.List.Count(); ++i) {
    MoveToTrash(FolderFile("stasks", *sync.List.GetItems(i)));
    MoveToTrash(FolderFile("dtasks", *sync.List.GetItems(i)));
  }
  // ConvertDB takes this file as the sign that there is something to import, so it goes only after
  // the folders are stored.
  MoveToTrash(UserFile("sync.xml"));
  ImportHistory(*SyncHistory());
}

void ClearOrphans(TSQLiteDB& db, TTableList table) {
  if (!db.ClearTable(table, 0)) throw TDBException("Unable to clear " + TableName(table));
}

// Removes the cache folders of folders without transfers; true when every
// top-level folder's root is synced (also when there is none).
bool SweepFolders(TSQLiteDB& db) {
  TSyncList& list = Sync().List;
  bool rootsSynced = true;
  const TListLock<TSyncList> reading(list, TLockType::ltLockForRead, "TDesktop.ClearTables");
  for (int i = 0; i < list.Count(); ++i) {
    const TSyncFolderRef held(list.GetItems(i));
    TSyncFolder& folder = *held.get();
    if (db.GetItemsCount(tlDTask, folder.ID) == 0) {
      ClearTempCacheDirs(folder);
    }
    if (folder.ParentID == 0) {
      const TOwnedRef<TSyncTask> root = GetRoot(folder);
      rootsSynced = rootsSynced && root && root->Status == TSyncTaskStatus::stsSynced;
    }
  }
  return rootsSynced;
}

}  // namespace

std::string GetFullDBName() {
  return UserFile("sync.db");
}
std::string GetCheckFileName() {
  return GetFullDBName() + ".chk";
}

void CreateCheckFile() {
  if (ExistsCheckFile()) return;
  std::ofstream(GetCheckFileName(), std::ios::binary).put('\x01');
}

void DeleteCheckFile() {
  LocalDisk::Delete(GetCheckFileName(), false);
}
bool ExistsCheckFile() {
  return Exists(GetCheckFileName());
}

void CheckDB() {
  try {
    const std::string name = GetFullDBName();
    const bool exists = Exists(name);
    // InitDB is asked only when the file is there; a false from it means the file cannot be used
    // and is set aside below.
    if (!exists || !GlobalDB()->InitDB()) {
      if (exists) {
        // Connections are closed before the rename, so that none still works on the file while it
        // moves.
        DBResetAll(false);
        SetAsideUnreadable(name);
      }
      ResetDB(false);
    } else if (CheckToRestConvert()) {
      ResetDB(true);
    } else if (!ConvertDB(GetDBVersion())) {
      // A failed upgrade or import may have left part of its work behind, so the database is built
      // again from nothing.
      ResetDB(false);
    }
    if (ExistsCheckFile()) {
      CallService(AccountServices().SendUsageEvent, std::string("Reanalize"));
    } else {
      CreateCheckFile();
    }
  } catch (...) {
    LogCurrentException("TDesktop.CheckDB");
    throw;
  }
}

bool ConvertDB(TProgramVersion oldVersion) {
  try {
    // GetDBVersion gives the zero version also after an error, so a database whose version cannot
    // be read takes the path of a new one below.
    if (!TMyProc::IsVersionClean(oldVersion)) return GlobalDB()->UpdateDB(oldVersion);
    ResetDB(false);
    if (!Exists(UserFile("sync.xml"))) return true;
    // The import fills the in-memory lists on its way to the database. This destructor empties
    // them on success and on an exception alike, so the imported entries do not stay behind in
    // memory.
    struct EmptiedAfter {
      ~EmptiedAfter() {
        Sync().List.ClearItems();
        SyncHistory()->Tasks.ClearItems();
      }
    } emptied;
    ImportLegacyFiles();
    return true;
  } catch (...) {
    LogCurrentException("TDesktop.ConvertDB");
    return false;
  }
}

void ResetDB(bool ATryGetOldFolderPath) {
  try {
    Log().AddText("ResetDB", "TDesktop.ResetDB");
    // Must come before the connections are closed and the file deleted, since it reads the path
    // from the old rows. A failure raises and the old database stays.
    if (ATryGetOldFolderPath) GetOldFolderPath(true, true);
    DBResetAll(false);
    const std::string name = GetFullDBName();
    while (DeleteDatabaseFiles(name) != 0) AskToRetryDelete();
    CreateGlobalDB(name);
    const std::shared_ptr<TSQLiteDB> db = GlobalDB();
    db->CreateDB();
    const std::string version = TMyProc::VersionToStr(Desktop().Version, false, true, false);
    if (!db->SetConfigValue("version", version)) {
      throw TDBException(TranslatedText("Errors", "saveToDBs"));
    }
  } catch (...) {
    LogCurrentException("TDesktop.ResetDB");
    throw;
  }
}

void ClearTables() {
  const std::shared_ptr<TSQLiteDB> db = GlobalDB();
  ClearOrphans(*db, tlSTask);
  ClearOrphans(*db, tlDTask);
  // The answer is kept for further down: with one root missing or not synced, the upload
  // information stays.
  const bool rootsSynced = SweepFolders(*db);
  ClearOrphans(*db, tlSegmentOk);
  db->CreateSyncQueueTable();
  ClearOrphans(*db, tlSyncQueue);
  ClearOrphans(*db, tlHistoryItem);
  if (rootsSynced && !db->ClearFileInfos()) throw TDBException("Unable to clear FileUploadInfo");
  ClearOrphans(*db, tlFolderPermission);
  if (!db->StopDTasks()) throw TDBException("Unable to stop the transfers");
}

TProgramVersion GetDBVersion() {
  try {
    if (!Exists(GetFullDBName())) return {};
    return GlobalDB()->GetConfigValue("version");
  } catch (...) {
    LogCurrentException("TDesktop.GetDBVersion");
    return {};
  }
}

bool CheckDBRest() {
  return Exists(GetFullDBName()) &&
         !TMyProc::IsVersionClean(GlobalDB()->GetConfigValue("RESTversion"));
}

bool CheckToRestConvert() {
  // A failed look-up counts as no REST database, so CheckDB goes on to the ordinary version check
  // instead of stopping.
  try {
    return CheckDBRest();
  } catch (...) {
    LogCurrentException("TDesktop.CheckToRestConvert");
    return false;
  }
}

bool OldFolderPathExists() {
  return !Desktop().FOldFolderPath.Get().empty();
}

std::string GetOldFolderPath(bool AForce, bool FromDB) {
  try {
    TDesktop& desktop = Desktop();
    if (!AForce) return desktop.FOldFolderPath.Get();
    // Forgotten first, so a look-up that raises leaves no path rather than a stale one.
    desktop.FOldFolderPath.Set({});
    std::string path;
    if (FromDB) {
      auto folders = GlobalDB()->GetItems<TSyncFolder>(tlSFolder, 0, 0, 0, "rowid");
      // Stops at the first top-level row with a path. Rows with parents 7, 0 and 0 and paths /a,
      // empty and /b give /b: the first is nested, the second leaves the path empty and the search
      // goes on.
      for (int i = 0; folders && i < folders->Count() && path.empty(); ++i) {
        if (folders->GetItems(i)->ParentID == 0) path = folders->GetItems(i)->PCFolder;
      }
    } else if (const TSyncFolderRef active = Sync().GetActiveSFolderRef(); active.get()) {
      path = active.get()->PCFolder;
    }
    desktop.FOldFolderPath.Set(path);
    return path;
  } catch (...) {
    LogCurrentException("TDesktop.GetOldFolderPath");
    throw;
  }
}

void ClearOldFolderPath() {
  Desktop().FOldFolderPath.Set({});
}

void UsingOldFolderPathDone() {
  ClearOldFolderPath();
  MainController().SetNeedUpdateSFolderStatus();
}

}  // namespace vexil
