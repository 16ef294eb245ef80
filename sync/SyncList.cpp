// The folder list: loading and saving it, and the lookups of synced items,
// transfers and folders across every sync folder. Local paths compare by
// whole components and exactly.
#include <filesystem>
#include <system_error>
#include <vector>

#include "database/DB.h"
#include "database/DTaskTableLock.h"
#include "sync/SyncList.h"

#include "database/SyncListLookups.h"
#include "foundation/CatchAndLog.h"
#include "foundation/DateTime.h"
#include "foundation/Desktop.h"
#include "foundation/Globals.h"
#include "foundation/LocalProcFolderIcons.h"
#include "foundation/MyProcPaths.h"
#include "foundation/TextTable.h"
#include "model/SyncController.h"
#include "serverapi/Account.h"
#include "sync/LocalPaths.h"
#include "sync/RootItem.h"
#include "sync/SyncActionSteps.h"
#include "sync/SyncActions.h"
#include "sync/SyncFolderItems.h"
#include "sync/SyncFolderRun.h"
#include "sync/SyncFolderWork.h"
#include "sync/SyncTaskRelations.h"

namespace vexil {
namespace {

using DTS = TDownloadTaskStatus;
using DTP = TDownloadTaskParam;

// The folder list's read lock for one scope.
struct Reading : TListLock<TSyncList> {
  // The lock lasts as long as the object, so early returns and exceptions need no unlock of their
  // own.
  explicit Reading(TSyncList& list) : TListLock(list, TLockType::ltLockForRead, "Folders") {}
};

// A deleted folder can still stand in the list, so lookups that walk it filter by status; Save
// does not, and writes deleted folders too.
bool Live(const TSyncFolder& folder) {
  return folder.Status() != TSyncFolderStatus::sfsDeleted;
}

// The live folders from the last to the first, each held by a reference
// taken under the list's read lock, so that none is freed while it is used.
std::vector<TSyncFolderRef> LiveFoldersFromLast(TSyncList& list) {
  // The lock covers only the copying. Callers walk the vector without it, so their lookups do not
  // hold up threads that want to change the list.
  const Reading reading(list);
  std::vector<TSyncFolderRef> folders;
  for (int i = list.Count() - 1; i >= 0; --i) {
    TSyncFolder* folder = list.GetItems(i);
    if (Live(*folder)) folders.emplace_back(folder);
  }
  return folders;
}

// The first task of a list, which lets go of it.
TOwnedRef<TDownloadTask> First(std::unique_ptr<TDownloadTaskList> tasks) {
  if (!tasks || tasks->Count() == 0) return {};
  // The reference is made before the list drops the task, so the task has an owner throughout. A
  // missing or empty list gives an empty reference.
  TOwnedRef<TDownloadTask> task(tasks->GetItems(0));
  tasks->Delete(0);
  return task;
}

// Moves the tasks of `from` to the end of `to`, which takes them over.
void Append(TDownloadTaskList& to, TDownloadTaskList& from) {
  // Until Clear both lists point at the same tasks; without it both would go on holding them.
  for (int i = 0; i < from.Count(); ++i) to.Add(from.GetItems(i));
  from.Clear();
}

// One folder, a trailing "/" on either ignored.
bool SamePath(const std::string& a, const std::string& b) {
  // Two paths that each lie at or below the other can only be one folder; /a and /a/b pass just
  // one of the two tests.
  return TMyProc::PathIsAtOrBelow(a, b) && TMyProc::PathIsAtOrBelow(b, a);
}

}  // namespace

// The root item takes the folder's ID both as its own id and as SFolder_id, and its directory is
// the parent of PCFolder: /home/u for /home/u/Docs. Nothing is saved here; Load saves the item as
// it is, CreateSFolder sets dateLocal first.
TOwnedRef<TSyncTask> NewRootItem(const TSyncFolder& folder) {
  TOwnedRef<TSyncTask> root(new TSyncTask);
  root->name = folder.Name;
  root->isFile = false;
  root->id = folder.ID;
  root->SFolder_id = folder.ID;
  root->directory = TMyProc::MyExtractFileDir(folder.PCFolder);
  root->Status = TSyncTaskStatus::stsSynced;
  return root;
}

bool Load(TSyncList& list) {
  return CatchAndLog("TSyncList.Load", false, [&] {
    // Emptied before the database is read, so a failed read leaves no stale folders behind.
    list.ClearItems();
    const std::shared_ptr<TSQLiteDB> db = GlobalDB();
    auto stored = db->GetItems<TSyncFolder>(TTableList::tlSFolder);
    if (!stored) throw TDBException(TranslatedText("Errors", "loadToDBs"));
    // The folders pass from the stored list to this one; the Clear that follows leaves them with a
    // single holder.
    for (int i = 0; i < stored->Count(); ++i) list.Add(stored->GetItems(i));
    stored->Clear();
    for (int i = list.Count() - 1; i >= 0; --i) {
      TSyncFolder* folder = list.GetItems(i);
      // This stored status is a one-time request: it becomes plain sfsNew, and the wish to analyze
      // again moves to the account's flag, which one such folder is enough to set.
      if (folder->Status() == TSyncFolderStatus::sfsNewReanalize) {
        folder->SetStatus(TSyncFolderStatus::sfsNew);
        Account().reAnalyze = true;
      }
      if (!GetRoot(*folder)) {
        NewRootItem(*folder)->Save({}, true);
        folder->SetStatus(TSyncFolderStatus::sfsNew);
      }
    }
    // The start value takes in the ids of both items and transfers and is never above -100: lowest
    // ids of -250 and -120 give -250, while -7 and 0 give -100.
    const std::int64_t lowest = std::min(db->GetLowestSTaskID(), db->GetLowestDTaskID());
    list.curLocalID = lowest < -100 ? lowest : -100;
    return true;
  });
}

bool Save(TSyncList& list, bool toAdd) {
  return CatchAndLog("TSyncList.Save", false, [&] {
    const TDesktop* desktop = gDesktop.Get();
    std::error_code error;
    // A missing place to write to answers false without a log entry, unlike a row that fails. The
    // error_code overload does not raise, so a file system error counts as a missing file.
    if (desktop == nullptr || desktop->Path.myUserDir.empty() ||
        !std::filesystem::exists(desktop->Path.myUserDir + "/sync.db", error)) {
      return false;
    }
    // Held over all the writes, so a thread that needs the write lock waits until the last row is
    // done.
    const Reading reading(list);
    for (int i = list.Count() - 1; i >= 0; --i) {
      const TSyncFolderRef folder(list.GetItems(i));
      // The exception ends the loop and CatchAndLog turns it into false; folders that stand
      // earlier in the list are then not tried.
      if (!vexil::Save(*folder.get(), toAdd))
        throw TDBException(TranslatedText("Errors", "saveToDBs"));
    }
    return true;
  });
}

bool ValidateDirectory(TSyncList& list, const std::string& directory, bool isShortcutTarget) {
  return CatchAndLog("TSyncList.ValidateDirectory", false, [&] {
    for (const TSyncFolderRef& held : LiveFoldersFromLast(list)) {
      const TSyncFolder& folder = *held.get();
      // Folders without a parent are weighed only for a shortcut's target; otherwise only a linked
      // folder (ParentID not 0) can refuse the directory.
      if (folder.ParentID == 0 && !isShortcutTarget) continue;
      // Both directions count: against a folder /a/b, both /a and /a/b/c are refused, while /a/bc
      // passes because whole components are compared.
      if (TMyProc::PathIsAtOrBelow(directory, folder.PCFolder) ||
          TMyProc::PathIsAtOrBelow(folder.PCFolder, directory)) {
        return false;
      }
    }
    return true;
  });
}

TFolderIsAlreadySyncType CheckIfAlreadySync(TSyncList& list, const std::string& APath,
                                            std::int64_t AID) {
  using F = TFolderIsAlreadySyncType;
  return CatchAndLog("TSyncList.CheckIfAlreadySync", F::fasNone, [&] {
    // One snapshot serves both passes. The first looks for a matching item in every folder, so a
    // direct hit in a later folder wins over a folder that merely lies below APath.
    const std::vector<TSyncFolderRef> folders = LiveFoldersFromLast(list);
    for (const TSyncFolderRef& held : folders) {
      TSyncFolder& folder = *held.get();
      const auto items = GetSTasks(folder, {}, 0, {}, false, TSyncStopType::sstNone);
      // A folder whose items cannot be had is passed over here, but the second pass still tests
      // its PCFolder.
      if (!items) continue;
      for (int i = items->Count() - 1; i >= 0; --i) {
        const TSyncTask& item = *items->GetItems(i);
        if (item.isFile) continue;
        // An AID of 0 matches nothing by id. With a real AID the path is still tried, so either
        // match is enough.
        const bool byId = AID != 0 && item.id == AID;
        if (!byId && !SamePath(item.Path(), APath)) continue;
        // The first item of the folder, or the one that bears the folder's ID, stands for the
        // folder itself. In folder 40, an item 57 at index 3 gives fasAsChild.
        return i == 0 || item.id == folder.ID ? F::fasSelf : F::fasAsChild;
      }
    }
    for (const TSyncFolderRef& held : folders) {
      // Reached only when no item matched: with a sync folder at /home/u/Docs, an APath of /home/u
      // is its parent.
      if (TMyProc::PathIsAtOrBelow(held.get()->PCFolder, APath)) return F::fasAsParent;
    }
    return F::fasNone;
  });
}

std::int64_t FindDir(TSyncList& list, const std::string& directory) {
  return CatchAndLog("TSyncList.FindDir", std::int64_t{0}, [&] {
    for (const TSyncFolderRef& held : LiveFoldersFromLast(list)) {
      const TSyncFolder& folder = *held.get();
      if (SamePath(directory, folder.PCFolder)) return folder.ID;
    }
    // Trailing slashes must go before the path is split: "/home/u/Docs/" becomes name "Docs" in
    // parent "/home/u". The size test keeps "/" itself from becoming empty.
    std::string path = directory;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const std::string name = TMyProc::ExtractDirName(path);
    const std::string parent = TMyProc::MyExtractFileDir(path);
    const TOwnedRef<TSyncTask> item =
        GetSTask(list, name, parent, false, TSyncAnalysisType::satBoth, true);
    return item ? item->id : std::int64_t{0};
  });
}

TOwnedRef<TSyncTask> GetActiveSTask(std::int64_t ID, bool isFile) {
  return CatchAndLog("TSyncList.GetActiveSTask", TOwnedRef<TSyncTask>(),
                     [&] { return GlobalDB()->GetActiveSTask(ID, isFile); });
}

TOwnedRef<TSyncTask> GetSharedWithMeSTask(TSyncList& list) {
  return CatchAndLog("TSyncList.GetSharedWithMeSTask", TOwnedRef<TSyncTask>(), [&] {
    // A stored item whose local folder is gone is not returned; the steps below make it anew under
    // the same id.
    TOwnedRef<TSyncTask> stored = GetSTask(list, kSharedWithMeId, false);
    if (stored && IsDirectory(stored->Path())) return stored;
    // The reference keeps the active folder alive through the steps below. Without an active
    // folder the answer is nil and nothing is logged.
    const TSyncFolderRef active = Sync().GetActiveSFolderRef();
    if (active.get() == nullptr) return TOwnedRef<TSyncTask>();
    TOwnedRef<TSyncTask> item(new TSyncTask);
    item->name = "Shared With Me";
    item->id = kSharedWithMeId;
    item->isFile = false;
    item->SFolder_id = active.get()->ID;
    // A root item made by NewRootItem bears its folder's ID, so this puts the new item directly
    // under the root, in line with its directory being PCFolder.
    item->parentId = active.get()->ID;
    item->directory = active.get()->PCFolder;
    // Applied now, as a new server item without sub-items.
    if (!OnAddSiteSTask(active.get(), *item, !actions::IsRow(*item), true, "", false,
                        "OnAddSiteSTask")) {
      throw TSyncException("Can't add 'Shared with me' folder");
    }
    TLocalProc::SetFolderIcon(item->Path(), -4017, -4017, false);
    return item;
  });
}

bool DeleteSTask(TSyncTask* ASTask) {
  return CatchAndLog("TSyncList.DeleteSTask", false, [&] {
    if (ASTask == nullptr) return false;
    // Rows below a folder stay in place; DeleteSTaskWithSubs is the one that takes them too.
    return GlobalDB()->DeleteItemById(TTableList::tlSTask, ASTask->id, ASTask->isFile, 0);
  });
}

// Works depth first: subfolders clear themselves by recursion, then this level's files go in one
// call, and the item's own row goes last. A failure below comes back as false, since each nested
// call catches its own exceptions, and it stops this level before its files or its own row are
// touched.
bool DeleteSTaskWithSubs(TSyncTask* ASTask) {
  return CatchAndLog("TSyncList.DeleteSTask", false, [&] {
    if (ASTask == nullptr) return false;
    const auto children = GetSubTasks(*ASTask, false);
    // No list means the content could not be read, which is not the same as an empty folder; going
    // on would leave rows without their parent.
    if (!children) throw TSyncException(TranslatedText("Errors", "getFolderContent"));
    std::vector<std::int64_t> files;
    for (int i = 0; i < children->Count(); ++i) {
      TSyncTask* child = children->GetItems(i);
      if (child->isFile) {
        files.push_back(child->id);
      } else if (!DeleteSTaskWithSubs(child)) {
        return false;
      }
    }
    const std::shared_ptr<TSQLiteDB> db = GlobalDB();
    if (!files.empty()) db->DeleteItemsByIds(TTableList::tlSTask, files, true);
    return db->DeleteItemById(TTableList::tlSTask, ASTask->id, ASTask->isFile, 0);
  });
}

TOwnedRef<TDownloadTask> GetDTask(std::int64_t DTask_id, bool isFile) {
  return CatchAndLog("TSyncList.GetDTask", TOwnedRef<TDownloadTask>(), [&] {
    // Declared before the lock and so destroyed after it: the lock is released while the database
    // is still held. The other transfer lookups keep this order.
    const std::shared_ptr<TSQLiteDB> db = GlobalDB();
    const TDTaskTableLock reading(*db, TLockType::ltLockForRead);
    return db->GetDTaskById(DTask_id, isFile);
  });
}

TOwnedRef<TDownloadTask> GetDTask(TDTPSet DTaskParams, std::int64_t FParentId, TDTSSet Statuses,
                                  bool isFile, TSyncTaskAction Action) {
  return CatchAndLog("TSyncList.GetDTask2", TOwnedRef<TDownloadTask>(), [&] {
    const std::shared_ptr<TSQLiteDB> db = GlobalDB();
    const TDTaskTableLock reading(*db, TLockType::ltLockForRead);
    // The limit of 1 lets the query stop at the first match, and First takes that one out of the
    // list.
    return First(db->GetDTasksEx(0, DTaskParams, FParentId, Statuses, isFile, Action, 1, false));
  });
}

TOwnedRef<TDownloadTask> GetDTask(TDTPSet DTaskParams, std::int64_t FSomeInt) {
  return CatchAndLog("TSyncList.GetDTask3", TOwnedRef<TDownloadTask>(), [&] {
    // FSomeInt has a meaning only together with dtpUploadId; without it the answer is nil and the
    // database is not asked.
    if (!DTaskParams.Contains(DTP::dtpUploadId)) return TOwnedRef<TDownloadTask>();
    const std::shared_ptr<TSQLiteDB> db = GlobalDB();
    const TDTaskTableLock reading(*db, TLockType::ltLockForRead);
    return db->GetDTaskByUploadId(FSomeInt);
  });
}

std::unique_ptr<TDownloadTaskList> GetActiveDTasks(TSyncTaskAction Action, int ALimit) {
  return CatchAndLog("TSyncList.GetActiveDTasks", std::unique_ptr<TDownloadTaskList>(), [&] {
    // The same eight statuses that GetActiveDTasksEx splits into three groups; a status added to
    // one needs a place in the other, or the two disagree on what is unfinished.
    const TDTSSet inWork{DTS::dtsReady,       DTS::dtsError,   DTS::dtsLoading,
                         DTS::dtsStoped,      DTS::dtsStoping, DTS::dtsCheckingMD5,
                         DTS::dtsGettingData, DTS::dtsChanging};
    const std::shared_ptr<TSQLiteDB> db = GlobalDB();
    const TDTaskTableLock reading(*db, TLockType::ltLockForRead);
    // The direction counts because dtpAction is among the named filters; GetActiveDTasksEx leaves
    // it out and so gets transfers of every direction.
    return db->GetDTasksEx(0, {DTP::dtpStatus, DTP::dtpIsFile, DTP::dtpAction}, 0, inWork, true,
                           Action, ALimit, false);
  });
}

std::unique_ptr<TDownloadTaskList> GetActiveDTasksEx(int ALimit) {
  return CatchAndLog("TSyncList.GetActiveDTasks", std::unique_ptr<TDownloadTaskList>(), [&] {
    // Running first, then waiting, then failed.
    const TDTSSet groups[] = {
        {DTS::dtsLoading, DTS::dtsStoping, DTS::dtsCheckingMD5, DTS::dtsChanging},
        {DTS::dtsReady, DTS::dtsStoped, DTS::dtsGettingData},
        {DTS::dtsError}};
    auto result = std::make_unique<TDownloadTaskList>();
    const std::shared_ptr<TSQLiteDB> db = GlobalDB();
    // One lock spans all three queries, so a writer that takes the table's lock cannot move a
    // transfer between groups midway and make it appear twice or not at all.
    const TDTaskTableLock reading(*db, TLockType::ltLockForRead);
    for (const TDTSSet& statuses : groups) {
      // Each group may fill only what the earlier ones left: with ALimit 10, 4 running and 5
      // waiting, the queries get limits of 10, 6 and 1. A limit of 0 gives an empty list, not nil.
      const int room = ALimit - result->Count();
      if (room <= 0) break;
      auto group = db->GetDTasksEx(0, {DTP::dtpStatus, DTP::dtpIsFile}, 0, statuses, true,
                                   TSyncTaskAction::staNone, room, false);
      if (group) Append(*result, *group);
    }
    return result;
  });
}

}  // namespace vexil
