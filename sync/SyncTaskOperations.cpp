// The hand-over of synced items to the transfer engine: the synchronization
// of an item or a folder's pending subtree, and the making of an item's
// transfer task.
#include "sync/SyncTaskOperations.h"

#include <filesystem>
#include <mutex>
#include <optional>

#include "database/DB.h"
#include "foundation/CatchAndLog.h"
#include "foundation/Desktop.h"
#include "foundation/Exceptions.h"
#include "foundation/InterfaceController.h"
#include "foundation/LocalProcListings.h"
#include "foundation/Log.h"
#include "foundation/MyProcThreads.h"
#include "model/LocalProcFiles.h"
#include "model/LocalProcNames.h"
#include "model/SyncQueueRow.h"
#include "sync/LocalPaths.h"
#include "sync/SyncFolderItems.h"
#include "sync/SyncTaskOperationsContent.h"
#include "sync/SyncTaskOperationsHistory.h"
#include "sync/SyncTaskOperationsPlace.h"
#include "sync/SyncTaskRelations.h"
#include "sync/SyncTaskStatus.h"
#include "sync/SyncTaskStops.h"
#include "transfer/DownloadTaskState.h"
#include "transfer/SyncProcess.h"

namespace vexil {
namespace {

using P = TSyncTaskParam;
using S = TSyncTaskStatus;
using DTS = TDownloadTaskStatus;
using SA = TSyncTaskAction;
namespace fs = std::filesystem;

// Where transfers are shown: the main window.
WindowHandle MainHandle() {
  const auto controller = gInterfaceController.Get();
  return controller ? controller->MainHandle() : 0;
}

// Keeps the StartSync calls in line: one thread at a time is made.
std::mutex gStartSyncLock;

// The last position of the transfer list: a new task goes to its end.
constexpr int kListEnd = 2147483647;

// The root's flag says that a synchronization of its folder runs; it is
// cleared when the call that set it ends.
class TRootSyncFlag {
 public:
  explicit TRootSyncFlag(TSyncFolder& folder) : folder_(folder) {
    owner_ = !folder_.startSyncActive.exchange(true);
  }
  ~TRootSyncFlag() {
    if (owner_) folder_.startSyncActive = false;
  }
  TRootSyncFlag(const TRootSyncFlag&) = delete;
  TRootSyncFlag& operator=(const TRootSyncFlag&) = delete;
  bool Owner() const { return owner_; }

 private:
  TSyncFolder& folder_;
  bool owner_ = false;
};

bool TransferPending(const TDownloadTask* task) {
  return task != nullptr && task->Status != DTS::dtsLoaded;
}

// The file an upload sends: a linked file's target, else its own.
std::string UploadSource(const TSyncTask& item) {
  return item.FileShortcut() ? item.shortcutTarget : item.Path();
}

TOwnedRef<TDownloadTask> NewTransfer(const TSyncTask& item, int subLevel) {
  TOwnedRef<TDownloadTask> task(new TDownloadTask);
  if (item.FileShortcut()) {
    const fs::path target(item.shortcutTarget);
    task->name = target.filename().string();
    task->directory = target.parent_path().string();
    task->updateFileName = fs::path(item.name).replace_extension(target.extension()).string();
  } else {
    task->name = item.name;
    task->directory = item.directory;
  }
  task->subLevel = subLevel;
  task->id = item.Action == SA::staUpload ? Sync().List.getNextCurLocalID() : item.id;
  task->parentID = item.parentId;
  task->Action = item.Action;
  task->isFile = item.isFile;
  if (item.isFile) {
    const bool replaces = item.Status == S::stsUpdated || item.Status == S::stsConflicted;
    if (item.Action == SA::staUpload && replaces && item.HasRealId()) task->updateFileId = item.id;
    task->URL = item.directLink;
    task->FileSize =
        item.FileShortcut() ? TLocalProc::GetFileSizeByName(item.shortcutTarget) : item.size;
    task->Status = DTS::dtsStoped;
  } else {
    task->Status = item.Status == S::stsNew ? DTS::dtsStoped : DTS::dtsLoaded;
  }
  return task;
}

// Nothing is to be transferred for the item (AddAsDTask's silent exits).
bool NothingToTransfer(const TSyncTask& item) {
  const bool upload = item.Action == SA::staUpload;
  if (item.isFile && upload && item.HasTempParentId()) return true;
  if (item.Status == S::stsDeleted || item.stopType != TSyncStopType::sstNone) return true;
  // The row may have gone since the caller read the item.
  if (!GlobalDB()->GetSTaskById(0, item.id, item.isFile)) return true;
  return item.isFile && upload && !IsFile(UploadSource(item));
}

// A conflicted file: the local content stays beside it as a conflicted
// copy (which the folder monitor reports as a new file), and the server's
// version is fetched under the file's own name. The record takes the date of
// the content kept: the download replaces that file, and sets aside as a
// second copy only an edit made after this one.
void KeepLocalAsConflictedCopy(TSyncTask& item) {
  const TDateTime kept = TLocalProc::GetFileDateTime(item.Path());
  const std::string copy = TLocalProc::RenameToConflictedCopy(item.directory, item.name, true);
  Log().AddText("Renamed to " + copy, "Synchronize");
  if (copy.empty() || !TLocalProc::MyCopyFile(item.Path(), copy, nullptr)) {
    throw TCopyFileException(item.Path());
  }
  item.Action = SA::staDownload;
  item.dateLocal = kept;
  item.Save({P::stpAction, P::stpDateLocal});
  SetUpdated(item, true, true);
}

bool SynchronizeFile(TSyncTask& item, int subLevel) {
  const TOwnedRef<TDownloadTask> task = GetDTask(item);
  if (!TransferPending(task.get())) {
    if (item.Status == S::stsConflicted && item.Action == SA::staNone) {
      KeepLocalAsConflictedCopy(item);
    }
    if ((item.Action == SA::staUpload || item.Action == SA::staDownload) &&
        !AddAsDTask(item, subLevel)) {
      throw TSyncException("Unable to add file as DTask");
    }
    return true;
  }
  const std::shared_ptr<TSyncProcess> process = Sync().Process;
  if (task->Status == DTS::dtsReady && process && !process->Active()) {
    process->Start(MainHandle());
  }
  return false;
}

bool SynchronizeFolder(TSyncTask& item, TSyncFolder& folder, int subLevel, bool fromAnalysis) {
  std::optional<TRootSyncFlag> rootFlag;
  if (item.id == folder.ID) {
    rootFlag.emplace(folder);
    if (!rootFlag->Owner()) return false;
  }
  const bool directed = item.Action != SA::staNone;
  if (item.Status == S::stsNew && directed && (fromAnalysis || item.Action == SA::staDownload) &&
      !GetDTask(item) && !AddAsDTask(item, subLevel)) {
    throw TSyncException("Unable to add folder as DTask");
  }
  const auto children =
      GetSTasks(folder, {P::stpParentId, P::stpStatus, P::stpStopType, P::stpDTaskId}, item.id,
                {S::stsNew, S::stsUpdated, S::stsConflicted}, false, TSyncStopType::sstNone);
  for (int i = children ? children->Count() - 1 : -1; i >= 0; --i) {
    if (Desktop().stopProcess) break;
    TSyncTask& child = *children->GetItems(i);
    if (!child.FolderShortcut()) Synchronize(child, subLevel + 1, false);
  }
  return true;
}

}  // namespace

void StartSync(TSyncTask& item, bool FFromAnalysis) {
  CatchAndLog("TSyncTask.StartSync", 0, [&] {
    if (item.stopType != TSyncStopType::sstNone) return 0;
    const std::lock_guard inLine(gStartSyncLock);
    while (gThreadCount.StartSync.load() > 0) TMyProc::MySleep(500, 50);
    auto* thread =
        new TStartSyncThread(item.SFolder_id, item.id, item.isFile, MainHandle(), FFromAnalysis);
    thread->SetFreeOnTerminate(true);
    thread->Start();
    return 0;
  });
}

TStartSyncThread::TStartSyncThread(std::int64_t SFolder_id, std::int64_t STask_id, bool isFile,
                                   WindowHandle sourceHandle, bool fromAnalysis)
    : sourceHandle(sourceHandle),
      SFolder_id(SFolder_id),
      STask_id(STask_id),
      isFile(isFile),
      fromAnalysis(fromAnalysis) {}

void TStartSyncThread::Execute() {
  try {
    const TSyncFolderRef held = Sync().List.GetSFolderRef(SFolder_id);
    TSyncFolder* folder = held.get();
    if (folder == nullptr) return;
    const std::lock_guard items(folder->csSTasks);
    if (const TOwnedRef<TSyncTask> item = GetSTaskByID(*folder, STask_id, isFile)) {
      Synchronize(*item, -1, fromAnalysis);
    }
  } catch (const TEmptyException&) {
  } catch (...) {
    LogCurrentException("TStartSyncThread.Execute");
  }
}

bool Synchronize(TSyncTask& item, int subLevel, bool fromAnalysis) {
  try {
    const TSyncFolderRef held = item.GetSFolder();
    TSyncFolder* folder = held.get();
    if (folder == nullptr) throw TSyncException("Unable to find SFolder");
    std::unique_lock<std::recursive_mutex> outermost(folder->csSynchronizeSTask, std::defer_lock);
    if (subLevel == -1) outermost.lock();
    return item.isFile ? SynchronizeFile(item, subLevel)
                       : SynchronizeFolder(item, *folder, subLevel, fromAnalysis);
  } catch (const TEmptyException&) {
    return false;
  } catch (const std::exception& e) {
    if (e.what()[0] == '\0') return false;
    LogCurrentException("TSyncTask.Synchronize");
    IncRetry(item, e);
    return false;
  }
}

bool AddAsDTask(TSyncTask& item, int subLevel) {
  try {
    if (NothingToTransfer(item)) return true;
    const TSyncFolderRef held = item.GetSFolder();
    if (held.get() == nullptr) throw TSyncException("Unable to find SFolder");
    const TOwnedRef<TDownloadTask> task = NewTransfer(item, subLevel);
    {
      const std::lock_guard transfers(held.get()->csDTasks);
      DeleteDTask(item);
      if (!Save(*task, TProcessType::ptSync, {}, kListEnd, true)) return true;
      item.DTask_id = task->id;
      item.Save({P::stpDTaskId});
      Start(*task, TProcessType::ptSync);
    }
    Log().AddDbgText("DTask added for " + item.Path());
    return true;
  } catch (const TEmptyException&) {
    return false;
  } catch (const TDBException&) {
    LogCurrentException("TSyncTask.AddAsDTask");
    return true;
  } catch (...) {
    LogCurrentException("TSyncTask.AddAsDTask");
    return false;
  }
}

}  // namespace vexil
