#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/MyList.h"
#include "foundation/SharedObject.h"
#include "foundation/SyncFolder.h"
#include "foundation/SyncTask.h"

namespace vexil {

class TSyncProcess;

// The sync controller's list of sync folders; owns them (ClearItems frees
// them). Searches hold the list's read lock.
class TSyncList : public TMyList<TSyncFolder> {
 public:
  ~TSyncList() override;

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

  // Defined by the sync engine (sync/SyncList.cpp).
  // The live row of that id and kind in any sync folder; nil when there is
  // none or it cannot be read (logged).
  TOwnedRef<TSyncTask> GetSTask(std::int64_t ID, bool isFile);
  // The item of the virtual "Shared With Me" folder when its row and its
  // local folder exist; nil otherwise.
  TOwnedRef<TSyncTask> GetSharedWithMeSTask();
};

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
