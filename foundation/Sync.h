#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/MyList.h"
#include "foundation/Seam.h"
#include "foundation/SharedObject.h"
#include "foundation/SyncFolder.h"
#include "foundation/SyncTask.h"

namespace vexil {

class TSyncProcess;

// A list's lock of one type for one scope.
template <class List>
class TListLock {
 public:
  TListLock(List& list, TLockType type, const char* who) : list_(list), type_(type), who_(who) {
    list_.RWLock(type_, who_);
  }
  ~TListLock() { list_.RWUnLock(type_, who_); }
  TListLock(const TListLock&) = delete;
  TListLock& operator=(const TListLock&) = delete;

 private:
  List& list_;
  TLockType type_;
  const char* who_;
};

// Where a path stands to the synced folders.
enum class TFolderIsAlreadySyncType : int {
  fasNone,     // not synced yet
  fasSelf,     // the root of a sync folder
  fasAsChild,  // a folder inside a sync folder
  fasAsParent  // it holds a sync folder
};

// The sync controller's list of sync folders; owns them (ClearItems frees
// them). Searches hold the list's read lock; loops over the folders hold a
// reference on each while they use it. Any thread calls; lookups log their
// failures and answer nil, false, 0 or fasNone. Lists and objects handed out
// belong to the caller.
class TSyncList : public TMyList<TSyncFolder> {
 public:
  ~TSyncList() override;

  // The last temporary id handed out; Load sets it below every stored id.
  std::atomic<std::int64_t> curLocalID{-2};
  // The next temporary id for an item or transfer the server does not know
  // yet: one atomic step down, so concurrent callers get distinct ids.
  std::int64_t getNextCurLocalID() { return curLocalID.fetch_sub(1) - 1; }

  // The last folder of that id whose status is not sfsDeleted, or nil; no
  // reference is taken, so only a caller that knows the folder stays may use it.
  TSyncFolder* GetSFolder(std::int64_t SFolder_id);
  // The same folder held by a counted reference taken under the list's lock,
  // so that it outlives the caller's use; empty when there is none.
  TSyncFolderRef GetSFolderRef(std::int64_t SFolder_id);
  // The last folder, not sfsDeleted, whose local root is `directory` or one
  // of its ancestors (by whole components, exactly: on this system case
  // tells folders apart); nil when none. No reference is taken.
  TSyncFolder* GetSFolder(const std::string& directory);
  // The same folder held by a counted reference taken under the list's lock.
  TSyncFolderRef GetSFolderRef(const std::string& directory);
  // The first folder of the list, held; empty when there is none.
  TSyncFolderRef FirstSFolderRef();

  // ---- Defined by the sync engine (sync/SyncList.cpp) ----
  // Replaces the list by the stored folders; a folder without its root item
  // gets one and is new again. False (list empty) when they cannot be read.
  bool Load();
  // Writes every folder's row; false at the first that fails, or without a
  // user folder or sync.db.
  bool Save(bool toAdd);
  // Makes a sync folder: a temporary Id is created on the server under
  // parentId first (Id 0: the account's root folder); the local folder is
  // made when missing (localFolderCreated); a sync root's item and row are
  // written in one transaction, a linked folder (parentSFolder_Id) has only
  // its row. The folder joins the list and is handed out held. Raises on
  // failure (an already synced place: TSyncException; a local folder that
  // cannot be made: its path) and then adds nothing. sourceHandle hears the
  // progress (WM_PROCESSING_STATUS).
  TSyncFolderRef CreateSFolder(const std::string& Name, std::int64_t Id,
                               const std::string& PCFolder, std::int64_t parentId,
                               WindowHandle sourceHandle, bool& localFolderCreated,
                               std::int64_t parentSFolder_Id, bool ForceRecreateSTask);
  TSyncFolderRef CreateSFolder(const std::string& Name, std::int64_t Id,
                               const std::string& PCFolder, std::int64_t parentId,
                               std::int64_t parentSFolder_Id);
  // The same on a TCreateSFolderThread (sync/CreateSFolderThread.h), whose
  // end handler FOnTerminate reads its results on the main thread.
  void CreateSFolder(const std::string& FName, std::int64_t FId, const std::string& FPCFolder,
                     WindowHandle FSourceHande, TThreadEndHandler FOnTerminate,
                     std::int64_t FParentId, std::int64_t FParentSFolder_Id,
                     bool FForceRecreateSTask, const std::string& FLnkPath,
                     const std::string& FDirToDelete);
  // False when `directory` holds or lies in a linked folder (with
  // isShortcutTarget: in any sync folder).
  bool ValidateDirectory(const std::string& directory, bool isShortcutTarget);
  // Whether APath (or, with AID, the folder item of that id whatever its
  // path) is synced already.
  TFolderIsAlreadySyncType CheckIfAlreadySync(const std::string& APath, std::int64_t AID);
  // The id of the sync folder rooted at `directory`, else of the folder item
  // there; 0 when none.
  std::int64_t FindDir(const std::string& directory);

  // The live row of that id and kind in any sync folder; nil when there is
  // none or it cannot be read (logged).
  TOwnedRef<TSyncTask> GetSTask(std::int64_t ID, bool isFile);
  // The first row of that MD5; database errors reach the caller.
  TOwnedRef<TSyncTask> GetSTask(const std::string& MD5);
  // The live item of that name, directory and kind in any folder, for the
  // side syncType analyses; with ASearchWithShortcuts a linked folder's item
  // is tried too.
  TOwnedRef<TSyncTask> GetSTask(const std::string& name, const std::string& directory, bool isFile,
                                TSyncAnalysisType syncType, bool ASearchWithShortcuts);
  // The item whose id, or whose transfer's upload id, is ID.
  TOwnedRef<TSyncTask> GetActiveSTask(std::int64_t ID, bool isFile);
  // The item of the virtual "Shared With Me" folder: the stored one when its
  // local folder exists, else made in the active folder as a site addition.
  TOwnedRef<TSyncTask> GetSharedWithMeSTask();
  // Deletes the item's row (false for nil).
  bool DeleteSTask(TSyncTask* ASTask);
  // Deletes the item's row and every row below it (false for nil).
  bool DeleteSTaskWithSubs(TSyncTask* ASTask);

  // Transfer rows, read under the transfer table's read lock.
  TOwnedRef<TDownloadTask> GetDTask(std::int64_t DTask_id, bool isFile);
  // The first transfer of any folder that passes the filters DTaskParams names.
  TOwnedRef<TDownloadTask> GetDTask(TDTPSet DTaskParams, std::int64_t FParentId, TDTSSet Statuses,
                                    bool isFile, TSyncTaskAction Action);
  // With dtpUploadId, the transfer of upload id FSomeInt; else nil.
  TOwnedRef<TDownloadTask> GetDTask(TDTPSet DTaskParams, std::int64_t FSomeInt);
  // Up to ALimit file transfers of that direction that are not finished.
  std::unique_ptr<TDownloadTaskList> GetActiveDTasks(TSyncTaskAction Action, int ALimit);
  // Up to ALimit file transfers for the tasks window: running, then waiting,
  // then failed.
  std::unique_ptr<TDownloadTaskList> GetActiveDTasksEx(int ALimit);
};

// What the sync controller hands to parts of the engine that sit elsewhere;
// start-up fills them, tests put recording doubles in. One still empty when
// needed answers its neutral value and says so once in the log.
struct TSyncWork {
  // Applies a new server item in the folder now (no sub-items, no computer
  // name); true on success.
  Seam<std::function<bool(TSyncFolder&, TSyncTask&)>> OnAddSiteSTask;
};
TSyncWork& SyncWork();

// One list of TActiveTasks; every entry holds one reference of its object.
using TActiveList = TMyList<TSharedObject>;

// The items and transfers in work, one list per action: shtaNone the error
// list (TSTaskError), shtaAdded, shtaDeleted, shtaRenamedOld, shtaMoved and
// shtaRestored copies of the items (TSyncTask) in that operation,
// shtaUploaded and shtaDownloaded the transfers running (TDownloadTask, kept
// by the transfer engine). An entry is known by its item's (or transfer's)
// id and kind. Each list has its own lock; any thread calls. Every entry
// holds a reference, which the list gives back when the entry leaves it or
// the lists go.
class TActiveTasks {
 public:
  TActiveTasks() = default;
  ~TActiveTasks();
  TActiveTasks(const TActiveTasks&) = delete;
  TActiveTasks& operator=(const TActiveTasks&) = delete;

  TActiveList Restore, Rename, Delete, Move, Add;
  TActiveList Error;
  TActiveList DActive, UActive;
  std::atomic<int> DCount{0}, UCount{0};
  std::atomic<std::int64_t> USummSize{0}, DSummSize{0};
  TMyCriticalSection cs;                  // the sync transfer process's
  std::atomic<TDateTime> lastRestart{0};  // start of the last error restart

  // The list of that action; nil for an action without one.
  TActiveList* GetActionList(TSyncHistoryTaskAction Action);
  // The first entry of that id and kind, held for the caller (it stays
  // listed); a transfer gets fromActive. Nil when none.
  TOwnedRef<TSharedObject> GetTaskById(TSyncHistoryTaskAction Action, std::int64_t id, bool isFile);
  // Removes the last entry of that id and kind; its reference goes to the caller.
  TOwnedRef<TSharedObject> DeleteTaskById(TSyncHistoryTaskAction Action, std::int64_t id,
                                          bool isFile);
  // Lists `entry` under the action, taking over the caller's reference;
  // false (and the reference given back) for an action without a list.
  bool AddTask(TSyncHistoryTaskAction Action, TOwnedRef<TSharedObject> entry);
  // Empties every list and zeroes the transfer counters.
  void ClearLists();
  // Shows the errors added with a message whose text is new since the last
  // restart: one by its text, several by their count.
  void ShowErrorsInfo();
};

// The sync controller: what the lower layers use of it.
class TSync {
 public:
  TSync() = default;
  ~TSync();
  TSync(const TSync&) = delete;
  TSync& operator=(const TSync&) = delete;

  TSyncList List;
  std::string activeRootName;
  // The sync engine's transfer process (made by the transfer engine); its
  // running threads hold it too, so it outlives them.
  std::shared_ptr<TSyncProcess> Process;
  // The sync root the main window shows (0: none); the status of its items
  // ends at it and refreshes the window instead.
  std::atomic<std::int64_t> currentDirID{0};
  TActiveTasks ActiveTasks;
  // The message about an exceeded limit was shown in this run.
  std::atomic<bool> limitExceededShown{false};

  // The active sync folder (the first of the list when none is set), nil
  // when there is none.
  TSyncFolder* GetActiveSFolder();
  // The same, held by a counted reference taken under the list's lock.
  TSyncFolderRef GetActiveSFolderRef();
  void SetActiveSFolder(TSyncFolder* folder);

 private:
  TSyncFolder* FindActive();
  TSyncFolder* FActiveSFolder = nullptr;
};

}  // namespace vexil
