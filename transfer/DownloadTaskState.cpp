// The transfer task's rows, column setters, status machine and server object.
#include "transfer/DownloadTaskState.h"

#include "model/TransferRow.h"

#include "database/DB.h"
#include "database/DTaskTableLock.h"
#include "database/RowSql.h"
#include "foundation/CatchAndLog.h"
#include "foundation/Exceptions.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/Log.h"
#include "foundation/MyCriticalSection.h"
#include "model/SyncController.h"
#include "serverapi/MyWeb.h"
#include "transfer/ActiveTotals.h"
#include "transfer/DownloadTaskResume.h"
#include "transfer/SyncProcess.h"
#include "transfer/TransferTaskHooks.h"

namespace vexil {
namespace {

using D = TDownloadTaskStatus;
using P = TDownloadTaskParam;

// Runs a column setter: every failure is logged under its name.
template <class F>
void Setter(const char* context, F&& body) noexcept {
  // The bool only gives CatchAndLog a result to hand back, and it is dropped here. A failure
  // therefore ends in the log, the rest of the setter's steps are skipped, and a field assigned
  // before the failure keeps its new value.
  CatchAndLog(context, false, [&] {
    body();
    return true;
  });
}

}  // namespace

IMyWeb AcquireMyWeb(TDownloadTask& task) {
  // The write lock spans both the test and the store, so two segment threads that arrive together
  // cannot each make a web object.
  const TScopedLock lock(task.cs, TLockType::ltLockForWrite);
  if (!task.FMyWeb) {
    auto web = std::make_shared<IMyWeb>(AcquireMyWeb());
    // An empty object is not stored, so the next call tries again instead of keeping the failure.
    if (*web) task.FMyWeb = std::move(web);
  }
  // The cast relies on FMyWeb holding nothing but an IMyWeb. The copy handed back is made before
  // the lock is released.
  return task.FMyWeb ? *static_cast<const IMyWeb*>(task.FMyWeb.get()) : IMyWeb();
}

bool Save(TDownloadTask& task, TProcessType processType, TDTPSet Params, int /*AListPos*/,
          bool toAdd, std::int64_t OldId) {
  try {
    if (processType == TProcessType::ptUpdate) return true;
    // The status is looked at before toAdd and Params. When SetStatus sets a file task to
    // dtsLoaded, its save of the status column ends here and removes the row instead of updating
    // it.
    if (task.Status == D::dtsLoaded || task.Status == D::dtsDeleted) {
      if (task.isFile) {
        GlobalDB()->DeleteDTask(task.id, true);
        DeleteSegmentsOk(task, processType);
        // For the other process types, ptSync among them, the parent folder's row is left in place
        // even when this was its last file.
        if (processType == TProcessType::ptDownload || processType == TProcessType::ptUpload) {
          DeleteEmptyFolder(task.parentID);
        }
        return true;
      }
      // A folder that still has tasks below it gets false here and falls through, so its row is
      // written like that of an unfinished task.
      if (DeleteEmptyFolder(task.id)) return true;
    }
    if (toAdd) {
      if (!task.isFile) {
        Log().AddText("Folder added as DTask: id=" + std::to_string(task.id) + ", Action=" +
                      std::to_string(static_cast<int>(task.Action)) + ", Name=" + task.name);
      }
      return GlobalDB()->AddDTask(task);
    }
    if (!Params.Empty()) return GlobalDB()->UpdateDTaskEx(&task, Params, OldId);
    return GlobalDB()->UpdateDTask(task, OldId);
  } catch (const TDBException& e) {
    // The caller's transaction must see the failure.
    Log().AddException("TDownloadTask.Save", e, "", false);
    // Setters and Move catch this again in their own wrapper; a direct caller of Save, or of
    // SetErrorText, receives it.
    throw;
  } catch (...) {
    LogCurrentException("TDownloadTask.Save");
    return false;
  }
}

TOwnedRef<TSyncTask> GetSTask(const TDownloadTask& task, std::int64_t oldId) {
  return CatchAndLog("TDownloadTask.GetSTask", TOwnedRef<TSyncTask>(), [&] {
    const std::int64_t dtaskId = oldId != 0 ? oldId : task.id;
    // Id 0 stands for no transfer, so no query is made for it.
    if (dtaskId == 0) return TOwnedRef<TSyncTask>();
    TSQLiteDB& db = *GlobalDB();
    auto items =
        db.GetSTasks(RowSql::TBoundSql(db.DTaskTable().Id + " = ")
                     << RowSql::Arg::Bare(dtaskId) << " AND " + db.STaskTable().IsFile + " = "
                     << RowSql::Arg::Bool(task.isFile) << " LIMIT 1");
    TOwnedRef<TSyncTask> item;
    if (items && items->Count() > 0) {
      // LIMIT 1 leaves at most one item in the list, so taking the first and clearing the list
      // loses no other.
      item.reset(items->GetItems(0));
      items->Clear();  // the item now belongs to the caller
    }
    return item;
  });
}

TOwnedRef<TDownloadTask> GetParent(const TDownloadTask& task, TProcessType /*processType*/) {
  return CatchAndLog("TDownloadTask.GetParent", TOwnedRef<TDownloadTask>(), [&] {
    TOwnedRef<TDownloadTask> parent;
    if (task.parentID != 0) GlobalDB()->GetTaskByID(task.parentID, true, parent, true);
    return parent;
  });
}

std::unique_ptr<TMyOwnedList<TDownloadTask>> GetSubTasks(const TDownloadTask& task,
                                                         TProcessType processType) {
  using List = std::unique_ptr<TMyOwnedList<TDownloadTask>>;
  return CatchAndLog("TDownloadTask.GetSubTasks", List(), [&] {
    if (processType != TProcessType::ptSync) return GlobalDB()->GetSubDTasks(task.id);
    // The database is held for as long as its table's lock.
    const auto db = GlobalDB();
    // SetStatus holds this lock for writing in sync, so no status changes there while the list is
    // being read. Being declared after db, the lock is released before the database is let go.
    const TDTaskTableLock lock(*db, TLockType::ltLockForRead);
    return db->GetSubDTasks(task.id);
  });
}

void SetSize(TDownloadTask& task, TProcessType processType, std::int64_t newSize) {
  Setter("TDownloadTask.SetSize", [&] {
    if (newSize == -1) return;
    // Read before the assignment because the totals take a difference: going from 100 to 250 bytes
    // passes 150 to ChangeSize, and shrinking passes a negative number.
    const std::int64_t oldSize = task.FileSize;
    task.FileSize = newSize;
    Save(task, processType, {P::dtpSize});
    if (processType != TProcessType::ptSync) return;
    // The synced item is written only when its size really differs, which spares a database write
    // when the same size is reported again.
    if (auto item = GetSTask(task); item && item->size != newSize) {
      item->size = newSize;
      item->Save({TSyncTaskParam::stpSize});
    }
    ActiveTotals().ChangeSize(task, newSize - oldSize);
  });
}

void SetURL(TDownloadTask& task, TProcessType processType, const std::string& newUrl) {
  Setter("TDownloadTask.SetURL", [&] {
    task.URL = newUrl;
    Save(task, processType, {P::dtpURL});
    if (processType != TProcessType::ptSync) return;
    if (auto item = GetSTask(task)) {
      item->directLink = newUrl;
      item->Save({TSyncTaskParam::stpDirectLink});
    }
  });
}

void SetErrorText(TDownloadTask& task, TProcessType processType, const std::string& text) {
  // Held across the save as well, so that the text in the field and the text in the row come from
  // the same thread when several report at once.
  const TScopedLock lock(task.cs, TLockType::ltLockForWrite);
  task.ErrorText = text;
  Save(task, processType, {P::dtpErrorText});
}

void SetUploadId(TDownloadTask& task, TProcessType processType, std::int64_t newUploadId) {
  Setter("TDownloadTask.SetUploadId", [&] {
    task.UploadId = newUploadId;
    Save(task, processType, {P::dtpUploadId});
  });
}

void SetUpdateFileName(TDownloadTask& task, TProcessType processType, const std::string& newName) {
  Setter("TDownloadTask.SetUpdateFileName", [&] {
    task.updateFileName = newName;
    Save(task, processType, {P::dtpUpdateFileName});
  });
}

void SetUpdateId(TDownloadTask& task, TProcessType processType, std::int64_t newId) {
  Setter("TDownloadTask.SetUpdateId", [&] {
    task.updateFileId = newId;
    Save(task, processType, {P::dtpUpdateFileId});
  });
}

void SetId(TDownloadTask& task, TProcessType processType, std::int64_t newId) {
  Setter("TDownloadTask.SetId", [&] {
    // The row is still stored under the old id. Changing 5 to 9 assigns 9 to the task, then
    // updates row 5 so that its id column becomes 9.
    const std::int64_t oldId = task.id;
    task.id = newId;
    Save(task, processType, {P::dtpId}, 0, false, oldId);
  });
}

bool Move(TDownloadTask& task, TProcessType processType, const std::string& newDir,
          std::int64_t newParentId) {
  return CatchAndLog("TDownloadTask.Move", false, [&] {
    task.directory = newDir;
    task.parentID = newParentId;
    return Save(task, processType, {P::dtpDirectory, P::dtpParentId});
  });
}

void Rename(TDownloadTask& task, TProcessType processType, const std::string& newDir,
            const std::string& newName) {
  Setter("TDownloadTask.Rename", [&] {
    // Taken before the name and directory change, as GetPath answers for the new place afterwards.
    const std::string oldPath = task.GetPath();
    task.name = newName;
    task.directory = newDir;
    Save(task, processType, {P::dtpName, P::dtpDirectory});
    // Reached only once the save has gone through without raising, so a database failure leaves
    // the icon at the old path.
    if (task.Status == D::dtsError && oldPath != task.GetPath()) {
      TransferTaskHooks()->MoveErrorIcon(oldPath, task.GetPath());
    }
  });
}

void UpdateParentID(TDownloadTask& task, TProcessType /*processType*/, std::int64_t AOldParentId) {
  // The children of AOldParentId are moved to task.id, so the task must already carry its new id
  // when this is called.
  Setter("TDownloadTask.UpdateParentID",
         [&] { GlobalDB()->UpdateChildTasksParentID(AOldParentId, task.id); });
}

void Start(TDownloadTask& task, TProcessType processType) {
  Setter("TDownloadTask.Start", [&] {
    if (task.Status == D::dtsLoaded || task.Status == D::dtsDeleted) return;
    // Remembered now because SetStatus below overwrites the status.
    const bool failed = task.Status == D::dtsError;
    const bool forSync = processType == TProcessType::ptSync;
    // A failed task is still counted; the totals count every task once.
    // Counted (and its path shown updating) before the scheduler may take
    // it: a short transfer could otherwise end, and its folder read in
    // sync, before the count and the overlay of its start are written.
    if (forSync && !failed) AddActiveStatus(task, processType, true);
    SetStatus(task, processType, D::dtsReady);
    if (!forSync) return;
    TSync* sync = gSync.Get();
    const auto controller = gInterfaceController.Get();
    // Without a running process or a controller the task simply stays stored as ready.
    if (sync != nullptr && sync->Process && controller) {
      sync->Process->Start(controller->MainHandle());
    }
  });
}

void Stop(TDownloadTask& task, TProcessType processType) {
  Setter("TDownloadTask.Stop", [&] {
    switch (task.Status) {
      case D::dtsReady:
      case D::dtsError:
        // Nothing is running for these two, so they go straight to the final state; in sync,
        // SetStatus then also takes them out of the active totals.
        SetStatus(task, processType, D::dtsStoped);
        break;
      case D::dtsLoading:
        // A folder being created on the server finishes that first.
        if (task.isFile) SetStatus(task, processType, D::dtsStoping);
        break;
      case D::dtsCheckingMD5:
      case D::dtsGettingData:
      case D::dtsChanging:
        // Only a request: GetStopped answers true from now on, so a thread that calls CheckStopped
        // leaves by exception.
        SetStatus(task, processType, D::dtsStoping);
        break;
      default:
        break;
    }
  });
}

void SetStatus(TDownloadTask& task, TProcessType processType, TDownloadTaskStatus newStatus) {
  Setter("TDownloadTask.SetStatus", [&] {
    // A repeated status costs no save and no window update, and a second stop does not reach the
    // totals again.
    if (task.Status == newStatus) return;
    if (processType == TProcessType::ptSync) {
      // The scheduler's query for ready tasks reads under the same lock; the
      // database is held for as long as the lock, even when the program
      // frees it meanwhile.
      const auto db = GlobalDB();
      const TDTaskTableLock lock(*db, TLockType::ltLockForWrite);
      task.Status = newStatus;
      Save(task, processType, {P::dtpStatus});
      // Neither dtsStoping nor dtsError leaves the totals here, which is why Start does not count
      // a failed task a second time.
      if (newStatus == D::dtsStoped) AddActiveStatus(task, processType, false);
    } else {
      task.Status = newStatus;
      Save(task, processType, {P::dtpStatus});
    }
    // Called after the table lock's scope has ended, so the window hook does not run while that
    // lock is held.
    Update(task, processType);
  });
}

bool GetStopped(const TDownloadTask& task) {
  switch (task.Status) {
    case D::dtsError:
    case D::dtsLoaded:
    case D::dtsStoped:
    case D::dtsStoping:
    case D::dtsDeleted:
    // dtsChanging counts as stopped too, so work on the old content ends, although Stop can still
    // move such a task to dtsStoping.
    case D::dtsChanging:
      return true;
    default:
      return false;
  }
}

void CheckStopped(const TDownloadTask& task) {
  if (GetStopped(task)) throw TEmptyException();
}

void Update(TDownloadTask& task, TProcessType processType) {
  if (task.isFile && processType == TProcessType::ptSync) TransferTaskHooks()->UpdateTaskWindows();
}

bool DeleteSegmentsOk(TDownloadTask& task, TProcessType processType) {
  return CatchAndLog("TDownloadTask.DeleteSegmentsOk", false, [&] {
    if (task.Action != TSyncTaskAction::staDownload || processType == TProcessType::ptUpdate ||
        processType == TProcessType::ptNone) {
      return true;
    }
    // Id 0 would name the ranges of every task.
    if (task.id == 0) return true;
    // The files go first because the stored ranges are what leads to them; with the rows deleted
    // earlier there would be nothing left to find them by.
    if (auto held = GlobalDB()->GetSegmentOk(task.id)) {
      for (int i = 0; i < held->Count(); ++i) DeleteSegmentFile(task, *held->GetItems(i));
    }
    return GlobalDB()->DeleteSegmentsOk(task.id);
  });
}

bool IsEmptyFolder(std::int64_t folderId) {
  return !GlobalDB()->TasksByParentIDExist(folderId, false, true);
}

bool DeleteEmptyFolder(std::int64_t folderId) {
  return CatchAndLog("TDownloadTask.DeleteEmptyFolder", false, [&] {
    // Save relies on this false to tell a folder still in use from one whose row has been removed.
    if (folderId == 0 || !IsEmptyFolder(folderId)) return false;
    // Each step removes one folder row, so a chain that loops ends too.
    for (std::int64_t current = folderId; current != 0 && IsEmptyFolder(current);) {
      // Loaded before its row is deleted, since parentID is needed for the next step. With folder
      // 7 inside folder 3 at the top level, deleting 7 may leave 3 empty; then 3 is deleted as
      // well, and its parent 0 ends the loop.
      TOwnedRef<TDownloadTask> folder = GlobalDB()->GetDTaskById(current, false);
      if (!folder) break;
      GlobalDB()->DeleteDTask(current, false);
      current = folder->parentID;
    }
    return true;
  });
}

}  // namespace vexil
