// The transfer tasks of a sync folder: the DTask rows its synced items refer
// to, read under the transfer table's read lock, and their starts and stops.
#include "sync/SyncFolderTransfers.h"

#include "database/DB.h"
#include "database/DTaskTableLock.h"
#include "database/ItemTransaction.h"
#include "foundation/CatchAndLog.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "model/SyncFolderRow.h"
#include "transfer/DownloadTaskCompletion.h"
#include "transfer/DownloadTaskState.h"

namespace vexil {
namespace {

using DTS = TDownloadTaskStatus;
using DTP = TDownloadTaskParam;

// The statuses of a transfer that is still to do or in work.
const TDTSSet kInWork{DTS::dtsReady,       DTS::dtsLoading,     DTS::dtsStoped,  DTS::dtsStoping,
                      DTS::dtsCheckingMD5, DTS::dtsGettingData, DTS::dtsChanging};

// The stored task, nil once it has ended: its row gone, loaded or deleted;
// with `stoppedEnds` also stopped.
TOwnedRef<TDownloadTask> StoredUnlessEnded(const TDownloadTask& task, bool stoppedEnds) {
  TOwnedRef<TDownloadTask> stored = GlobalDB()->GetDTaskById(task.id, task.isFile);
  if (!stored) return stored;
  const DTS status = stored->Status;
  if (status == DTS::dtsLoaded || status == DTS::dtsDeleted ||
      (stoppedEnds && status == DTS::dtsStoped)) {
    return {};
  }
  return stored;
}

// A transfer's end takes its item's loading state away and writes the end
// inside the item's transaction; a stop writes itself first and takes the
// state away after. So once this transaction is open, an end or a stop that
// took the state away before it was shown here is in the stored row, and
// the state it would leave behind is taken away again.
void TakeBackLoadingIfEnded(TDownloadTask& task) {
  TItemTransaction transaction("TSyncFolder.StartDTasks");
  if (!StoredUnlessEnded(task, true)) RemoveIcon(task, TOverlayIconType::oitLoading);
  transaction.Commit();
}

// Starts a task of a list read before: a transfer may have ended since,
// small ones within moments, so the stored task is started, not the copy,
// and a loading state shown (by the start or here) after its end does not
// stay.
void StartListedTask(const TDownloadTask& listed, TSyncFolder& folder, bool showLoading) {
  const TOwnedRef<TDownloadTask> task = StoredUnlessEnded(listed, false);
  if (!task) return;
  Start(*task, TProcessType::ptSync);
  if (showLoading) SetIcon(*task, TOverlayIconType::oitLoading, &folder, true);
  TakeBackLoadingIfEnded(*task);
}

}  // namespace

TOwnedRef<TDownloadTask> GetDTaskById(TSyncFolder& folder, std::int64_t DTask_id, bool IsFile) {
  return CatchAndLog("TSyncFolder.GetDTaskById", TOwnedRef<TDownloadTask>(), [&] {
    const std::shared_ptr<TSQLiteDB> db = GlobalDB();
    // A task belongs to the folder through the item that refers to it.
    std::unique_ptr<TSyncTaskList> owners = db->GetSTasksEx(
        folder.ID, 1, {TSyncTaskParam::stpDTaskId}, 0, {}, false, TSyncStopType::sstNone, DTask_id);
    if (!owners || owners->Count() == 0) return TOwnedRef<TDownloadTask>();
    const TDTaskTableLock reading(*db, TLockType::ltLockForRead);
    return db->GetDTaskById(DTask_id, IsFile);
  });
}

std::unique_ptr<TDownloadTaskList> GetDTasks(TSyncFolder& folder, bool includeSubSFolders,
                                             TDTPSet DTaskParams, std::int64_t FParentId,
                                             TDTSSet Statuses, bool IsFile,
                                             TSyncTaskAction Action) {
  return CatchAndLog("TSyncFolder.GetDTasks", std::unique_ptr<TDownloadTaskList>(), [&] {
    const std::shared_ptr<TSQLiteDB> db = GlobalDB();
    const TDTaskTableLock reading(*db, TLockType::ltLockForRead);
    return db->GetDTasksEx(includeSubSFolders ? 0 : folder.ID, DTaskParams, FParentId, Statuses,
                           IsFile, Action, -1, false);
  });
}

std::unique_ptr<TDownloadTaskList> GetDTasks(TSyncFolder& folder, TDTPSet DTaskParams,
                                             std::int64_t FParentId, TDTSSet Statuses, bool IsFile,
                                             TSyncTaskAction Action) {
  return CatchAndLog("TSyncFolder.GetDTasks2", std::unique_ptr<TDownloadTaskList>(), [&] {
    const std::shared_ptr<TSQLiteDB> db = GlobalDB();
    const TDTaskTableLock reading(*db, TLockType::ltLockForRead);
    return db->GetDTasksEx(folder.ID, DTaskParams, FParentId, Statuses, IsFile, Action, -1, false);
  });
}

TOwnedRef<TDownloadTask> GetDTask(TSyncFolder& folder, TDTPSet DTaskParams, std::int64_t FParentId,
                                  TDTSSet Statuses, bool IsFile, TSyncTaskAction Action) {
  return CatchAndLog("TSyncFolder.GetDTask", TOwnedRef<TDownloadTask>(), [&] {
    const std::shared_ptr<TSQLiteDB> db = GlobalDB();
    std::unique_ptr<TDownloadTaskList> first;
    {
      const TDTaskTableLock reading(*db, TLockType::ltLockForRead);
      first =
          db->GetDTasksEx(folder.ID, DTaskParams, FParentId, Statuses, IsFile, Action, 1, false);
    }
    if (!first || first->Count() == 0) return TOwnedRef<TDownloadTask>();
    TOwnedRef<TDownloadTask> task(first->GetItems(0));
    first->Delete(0);  // the list lets go of the one it hands out
    return task;
  });
}

std::unique_ptr<TDownloadTaskList> GetActiveTasks(TSyncFolder& folder,
                                                  TSyncHistoryTaskAction Action) {
  TSyncTaskAction direction;
  if (Action == TSyncHistoryTaskAction::shtaUploaded) {
    direction = TSyncTaskAction::staUpload;
  } else if (Action == TSyncHistoryTaskAction::shtaDownloaded) {
    direction = TSyncTaskAction::staDownload;
  } else {
    return nullptr;
  }
  return CatchAndLog("TSyncFolder.GetActiveTasks", std::unique_ptr<TDownloadTaskList>(), [&] {
    return GetDTasks(folder, {DTP::dtpStatus, DTP::dtpIsFile, DTP::dtpAction}, 0, kInWork, true,
                     direction);
  });
}

void ClearDTasks(TSyncFolder& folder) {
  CatchAndLog("TSyncFolder.ClearDTasks", false, [&] {
    const std::shared_ptr<TSQLiteDB> db = GlobalDB();
    std::unique_ptr<TDownloadTaskList> tasks = db->GetDTasksOfFolder(folder.ID);
    for (int i = 0; tasks && i < tasks->Count(); ++i) {
      db->DeleteSegmentsOk(tasks->GetItems(i)->id);
    }
    return db->DeleteDTasks(folder.ID);
  });
}

bool SaveDTasks(TDownloadTaskList& DTasks, bool toAdd, bool saveSegmentsOK) {
  return CatchAndLog("TSyncFolder.SaveDTasks", false, [&] {
    const std::shared_ptr<TSQLiteDB> db = GlobalDB();
    for (int i = 0; i < DTasks.Count(); ++i) {
      TDownloadTask& task = *DTasks.GetItems(i);
      const bool written = toAdd ? db->AddItem(TTableList::tlDTask, &task)
                                 : db->UpdateItem(TTableList::tlDTask, &task, 0);
      if (!written) return false;
      const bool finished = task.Status == DTS::dtsLoaded || task.Status == DTS::dtsDeleted;
      if (!saveSegmentsOK || !task.isFile || finished || task.SegmentsOK == nullptr) continue;
      for (int s = 0; s < task.SegmentsOK->Count(); ++s) {
        if (!db->AddItem(TTableList::tlSegmentOk, task.SegmentsOK->GetItems(s))) return false;
      }
      task.SegmentsOK->ClearItems();
      delete task.SegmentsOK;
      task.SegmentsOK = nullptr;
    }
    return true;
  });
}

void StartDTasks(TSyncFolder& folder, bool startAll) {
  try {
    CheckExit(true, true);
    const std::lock_guard dtasks(folder.csDTasks);
    if (folder.Status() == TSyncFolderStatus::sfsDeleted) return;
    const TDTSSet waiting{DTS::dtsError, DTS::dtsStoped};
    std::unique_ptr<TDownloadTaskList> tasks =
        startAll ? GetDTasks(folder, {}, 0, {}, false, TSyncTaskAction::staNone)
                 : GetDTasks(folder, {DTP::dtpStatus}, 0, waiting, false, TSyncTaskAction::staNone);
    for (int i = 0; tasks && i < tasks->Count(); ++i) {
      CheckExit(true);
      StartListedTask(*tasks->GetItems(i), folder, startAll);
    }
  } catch (const TEmptyException&) {
    // The program stops or nobody is signed in: nothing to report.
  } catch (const std::exception& error) {
    if (error.what()[0] != '\0') LogCaught("TSyncFolder.StartDTasks");
  } catch (...) {
  }
}

void StopAllDTasks(TSyncFolder& folder) {
  CatchAndLog("TSyncFolder.StopAllDTasks", false, [&] {
    std::unique_ptr<TDownloadTaskList> tasks =
        GetDTasks(folder, {DTP::dtpStatus}, 0, {DTS::dtsReady}, false, TSyncTaskAction::staNone);
    for (int i = 0; tasks && i < tasks->Count(); ++i) {
      Stop(*tasks->GetItems(i), TProcessType::ptSync);
    }
    return true;
  });
}

}  // namespace vexil
