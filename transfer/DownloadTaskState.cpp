// The transfer task's rows, column setters, status machine and server object.
#include "model/TransferRow.h"

#include "database/DB.h"
#include "database/DTaskTableLock.h"
#include "database/RowSql.h"
#include "foundation/CatchAndLog.h"
#include "foundation/Exceptions.h"
#include "foundation/Globals.h"
#include "foundation/InterfaceController.h"
#include "foundation/Log.h"
#include "model/SyncController.h"
#include "serverapi/MyWeb.h"
#include "transfer/ActiveTotals.h"
#include "transfer/SyncProcess.h"
#include "transfer/TransferTaskHooks.h"

namespace vexil {
namespace {

using D = TDownloadTaskStatus;
using P = TDownloadTaskParam;

// Runs a column setter: every failure is logged under its name.
template <class F>
void Setter(const char* context, F&& body) noexcept {
  CatchAndLog(context, false, [&] {
    body();
    return true;
  });
}

}  // namespace

IMyWeb TDownloadTask::AcquireMyWeb() {
  const TScopedLock lock(cs, TLockType::ltLockForWrite);
  if (!FMyWeb) {
    auto web = std::make_shared<IMyWeb>(vexil::AcquireMyWeb());
    if (*web) FMyWeb = std::move(web);
  }
  return FMyWeb ? *static_cast<const IMyWeb*>(FMyWeb.get()) : IMyWeb();
}

bool TDownloadTask::Save(TProcessType processType, TDTPSet Params, int /*AListPos*/, bool toAdd,
                         std::int64_t OldId) {
  try {
    if (processType == TProcessType::ptUpdate) return true;
    if (Status == D::dtsLoaded || Status == D::dtsDeleted) {
      if (isFile) {
        GlobalDB()->DeleteDTask(id, true);
        DeleteSegmentsOk(processType);
        if (processType == TProcessType::ptDownload || processType == TProcessType::ptUpload) {
          DeleteEmptyFolder(parentID);
        }
        return true;
      }
      if (DeleteEmptyFolder(id)) return true;
    }
    if (toAdd) {
      if (!isFile) {
        Log().AddText("Folder added as DTask: id=" + std::to_string(id) +
                      ", Action=" + std::to_string(static_cast<int>(Action)) + ", Name=" + name);
      }
      return GlobalDB()->AddDTask(*this);
    }
    if (!Params.Empty()) return GlobalDB()->UpdateDTaskEx(this, Params, OldId);
    return GlobalDB()->UpdateDTask(*this, OldId);
  } catch (const TDBException& e) {
    // The caller's transaction must see the failure.
    Log().AddException("TDownloadTask.Save", e, "", false);
    throw;
  } catch (...) {
    LogCurrentException("TDownloadTask.Save");
    return false;
  }
}

TOwnedRef<TSyncTask> TDownloadTask::GetSTask(std::int64_t oldId) const {
  return CatchAndLog("TDownloadTask.GetSTask", TOwnedRef<TSyncTask>(), [&] {
    const std::int64_t dtaskId = oldId != 0 ? oldId : id;
    if (dtaskId == 0) return TOwnedRef<TSyncTask>();
    TSQLiteDB& db = *GlobalDB();
    auto items =
        db.GetSTasks(RowSql::TBoundSql(db.DTaskTable().Id + " = ")
                     << RowSql::Arg::Bare(dtaskId) << " AND " + db.STaskTable().IsFile + " = "
                     << RowSql::Arg::Bool(isFile) << " LIMIT 1");
    TOwnedRef<TSyncTask> item;
    if (items && items->Count() > 0) {
      item.reset(items->GetItems(0));
      items->Clear();  // the item now belongs to the caller
    }
    return item;
  });
}

TOwnedRef<TDownloadTask> TDownloadTask::GetParent(TProcessType /*processType*/) const {
  return CatchAndLog("TDownloadTask.GetParent", TOwnedRef<TDownloadTask>(), [&] {
    TOwnedRef<TDownloadTask> parent;
    if (parentID != 0) GlobalDB()->GetTaskByID(parentID, true, parent, true);
    return parent;
  });
}

std::unique_ptr<TMyOwnedList<TDownloadTask>> TDownloadTask::GetSubTasks(
    TProcessType processType) const {
  using List = std::unique_ptr<TMyOwnedList<TDownloadTask>>;
  return CatchAndLog("TDownloadTask.GetSubTasks", List(), [&] {
    if (processType != TProcessType::ptSync) return GlobalDB()->GetSubDTasks(id);
    // The database is held for as long as its table's lock.
    const auto db = GlobalDB();
    const TDTaskTableLock lock(*db, TLockType::ltLockForRead);
    return db->GetSubDTasks(id);
  });
}

void TDownloadTask::SetSize(TProcessType processType, std::int64_t newSize) {
  Setter("TDownloadTask.SetSize", [&] {
    if (newSize == -1) return;
    const std::int64_t oldSize = FileSize;
    FileSize = newSize;
    Save(processType, {P::dtpSize});
    if (processType != TProcessType::ptSync) return;
    if (auto item = GetSTask(); item && item->size != newSize) {
      item->size = newSize;
      item->Save({TSyncTaskParam::stpSize});
    }
    ActiveTotals().ChangeSize(*this, newSize - oldSize);
  });
}

void TDownloadTask::SetURL(TProcessType processType, const std::string& newUrl) {
  Setter("TDownloadTask.SetURL", [&] {
    URL = newUrl;
    Save(processType, {P::dtpURL});
    if (processType != TProcessType::ptSync) return;
    if (auto item = GetSTask()) {
      item->directLink = newUrl;
      item->Save({TSyncTaskParam::stpDirectLink});
    }
  });
}

void TDownloadTask::SetUploadId(TProcessType processType, std::int64_t newUploadId) {
  Setter("TDownloadTask.SetUploadId", [&] {
    UploadId = newUploadId;
    Save(processType, {P::dtpUploadId});
  });
}

void TDownloadTask::SetUpdateFileName(TProcessType processType, const std::string& newName) {
  Setter("TDownloadTask.SetUpdateFileName", [&] {
    updateFileName = newName;
    Save(processType, {P::dtpUpdateFileName});
  });
}

void TDownloadTask::SetUpdateId(TProcessType processType, std::int64_t newId) {
  Setter("TDownloadTask.SetUpdateId", [&] {
    updateFileId = newId;
    Save(processType, {P::dtpUpdateFileId});
  });
}

void TDownloadTask::SetId(TProcessType processType, std::int64_t newId) {
  Setter("TDownloadTask.SetId", [&] {
    const std::int64_t oldId = id;
    id = newId;
    Save(processType, {P::dtpId}, 0, false, oldId);
  });
}

bool TDownloadTask::Move(TProcessType processType, const std::string& newDir,
                         std::int64_t newParentId) {
  return CatchAndLog("TDownloadTask.Move", false, [&] {
    directory = newDir;
    parentID = newParentId;
    return Save(processType, {P::dtpDirectory, P::dtpParentId});
  });
}

void TDownloadTask::Rename(TProcessType processType, const std::string& newDir,
                           const std::string& newName) {
  Setter("TDownloadTask.Rename", [&] {
    const std::string oldPath = GetPath();
    name = newName;
    directory = newDir;
    Save(processType, {P::dtpName, P::dtpDirectory});
    if (Status == D::dtsError && oldPath != GetPath()) {
      TransferTaskHooks()->MoveErrorIcon(oldPath, GetPath());
    }
  });
}

void TDownloadTask::UpdateParentID(TProcessType /*processType*/, std::int64_t AOldParentId) {
  Setter("TDownloadTask.UpdateParentID",
         [&] { GlobalDB()->UpdateChildTasksParentID(AOldParentId, id); });
}

void TDownloadTask::Start(TProcessType processType) {
  Setter("TDownloadTask.Start", [&] {
    if (Status == D::dtsLoaded || Status == D::dtsDeleted) return;
    const bool failed = Status == D::dtsError;
    const bool forSync = processType == TProcessType::ptSync;
    // A failed task is still counted; the totals count every task once.
    // Counted (and its path shown updating) before the scheduler may take
    // it: a short transfer could otherwise end, and its folder read in
    // sync, before the count and the overlay of its start are written.
    if (forSync && !failed) AddActiveStatus(processType, true);
    SetStatus(processType, D::dtsReady);
    if (!forSync) return;
    TSync* sync = gSync.Get();
    const auto controller = gInterfaceController.Get();
    if (sync != nullptr && sync->Process && controller) {
      sync->Process->Start(controller->MainHandle());
    }
  });
}

void TDownloadTask::Stop(TProcessType processType) {
  Setter("TDownloadTask.Stop", [&] {
    switch (Status) {
      case D::dtsReady:
      case D::dtsError:
        SetStatus(processType, D::dtsStoped);
        break;
      case D::dtsLoading:
        // A folder being created on the server finishes that first.
        if (isFile) SetStatus(processType, D::dtsStoping);
        break;
      case D::dtsCheckingMD5:
      case D::dtsGettingData:
      case D::dtsChanging:
        SetStatus(processType, D::dtsStoping);
        break;
      default:
        break;
    }
  });
}

void TDownloadTask::SetStatus(TProcessType processType, TDownloadTaskStatus newStatus) {
  Setter("TDownloadTask.SetStatus", [&] {
    if (Status == newStatus) return;
    if (processType == TProcessType::ptSync) {
      // The scheduler's query for ready tasks reads under the same lock; the
      // database is held for as long as the lock, even when the program
      // frees it meanwhile.
      const auto db = GlobalDB();
      const TDTaskTableLock lock(*db, TLockType::ltLockForWrite);
      Status = newStatus;
      Save(processType, {P::dtpStatus});
      if (newStatus == D::dtsStoped) AddActiveStatus(processType, false);
    } else {
      Status = newStatus;
      Save(processType, {P::dtpStatus});
    }
    Update(processType);
  });
}

bool TDownloadTask::GetStopped() const {
  switch (Status) {
    case D::dtsError:
    case D::dtsLoaded:
    case D::dtsStoped:
    case D::dtsStoping:
    case D::dtsDeleted:
    case D::dtsChanging:
      return true;
    default:
      return false;
  }
}

void TDownloadTask::CheckStopped() const {
  if (GetStopped()) throw TEmptyException();
}

void TDownloadTask::Update(TProcessType processType) {
  if (isFile && processType == TProcessType::ptSync) TransferTaskHooks()->UpdateTaskWindows();
}

bool TDownloadTask::DeleteSegmentsOk(TProcessType processType) {
  return CatchAndLog("TDownloadTask.DeleteSegmentsOk", false, [&] {
    if (Action != TSyncTaskAction::staDownload || processType == TProcessType::ptUpdate ||
        processType == TProcessType::ptNone) {
      return true;
    }
    // Id 0 would name the ranges of every task.
    if (id == 0) return true;
    if (auto held = GlobalDB()->GetSegmentOk(id)) {
      for (int i = 0; i < held->Count(); ++i) DeleteSegmentFile(*held->GetItems(i));
    }
    return GlobalDB()->DeleteSegmentsOk(id);
  });
}

bool TDownloadTask::IsEmptyFolder(std::int64_t folderId) {
  return !GlobalDB()->TasksByParentIDExist(folderId, false, true);
}

bool TDownloadTask::DeleteEmptyFolder(std::int64_t folderId) {
  return CatchAndLog("TDownloadTask.DeleteEmptyFolder", false, [&] {
    if (folderId == 0 || !IsEmptyFolder(folderId)) return false;
    // Each step removes one folder row, so a chain that loops ends too.
    for (std::int64_t current = folderId; current != 0 && IsEmptyFolder(current);) {
      TOwnedRef<TDownloadTask> folder = GlobalDB()->GetDTaskById(current, false);
      if (!folder) break;
      GlobalDB()->DeleteDTask(current, false);
      current = folder->parentID;
    }
    return true;
  });
}

}  // namespace vexil
