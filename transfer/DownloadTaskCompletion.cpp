// How a transfer task ends well: completion and its history record, the
// folder tasks, the MD5 of the local file and the overlay of the task's path.
#include "transfer/DownloadTaskCompletion.h"

#include <optional>

#include "database/DB.h"
#include "database/ItemTransaction.h"
#include "foundation/CatchAndLog.h"
#include "foundation/Desktop.h"
#include "foundation/Exceptions.h"
#include "foundation/Format.h"
#include "foundation/Globals.h"
#include "foundation/IniParams.h"
#include "foundation/InterfaceController.h"
#include "foundation/LocalProcHashes.h"
#include "foundation/Log.h"
#include "foundation/MyProcPaths.h"
#include "foundation/TextTable.h"
#include "foundation/UserOptions.h"
#include "foundation/WindowMessages.h"
#include "model/IconQueue.h"
#include "model/LocalProcFiles.h"
#include "model/LocalProcNames.h"
#include "model/SyncController.h"
#include "model/SyncHistoryRow.h"
#include "model/TransferHistory.h"
#include "model/TransferRow.h"
#include "platform/Thread.h"
#include "serverapi/Account.h"
#include "serverapi/MyWeb.h"
#include "transfer/Download.h"
#include "transfer/DownloadTaskOutcomes.h"
#include "transfer/DownloadTaskResume.h"
#include "transfer/DownloadTaskState.h"
#include "transfer/SyncProcess.h"
#include "transfer/TransferTaskHooks.h"
#include "transfer/UpdateTransfer.h"
#include "transfer/Upload.h"

namespace vexil {
namespace {

using D = TDownloadTaskStatus;
using P = TDownloadTaskParam;
using PT = TProcessType;
using S = TSyncTaskParam;

// Tries to read a file that another program holds before giving up, as the
// sync engine does for its other hashes.
constexpr int kMD5Attempts = 15;
constexpr int kScreenshotHintMinMs = 1000;
constexpr int kScreenshotHintMaxMs = 30000;

void PostToMain(std::uint32_t msg, WParam wParam) {
  if (const auto controller = gInterfaceController.Get()) {
    controller->PostMessage(controller->MainHandle(), msg, wParam, 0);
  }
}

// Appends the task itself to a manual history (which holds a reference of
// its own) and writes the history file.
void AppendToHistory(TTransferHistory* history, TDownloadTask& task) {
  if (history == nullptr) return;
  history->Tasks.Lock();
  const int before = history->Tasks.Count();
  task.AddRef();
  history->Tasks.Add(&task);
  if (history->Tasks.Count() == before) task.Free();  // listed already
  history->Tasks.UnLock();
  history->Save();
}

// The thread that computes a sync task's MD5 off the caller's thread; it
// reads the task again from its row and frees itself.
class TGetDTaskMD5Thread : public TThread {
 public:
  explicit TGetDTaskMD5Thread(const TDownloadTask& task)
      : directory(task.directory), name(task.name), id(task.id) {
    ++gThreadCount.GetDTaskMD5;
  }
  ~TGetDTaskMD5Thread() override { --gThreadCount.GetDTaskMD5; }

  std::string directory;
  std::string name;
  std::int64_t id;

 protected:
  void Execute() override {
    try {
      if (CheckExit(false, true)) return;
      if (TOwnedRef<TDownloadTask> task = GlobalDB()->GetDTaskById(id, true)) {
        GetMD5(*task, PT::ptSync, false);
      }
    } catch (...) {
      LogCurrentException("TGetDTaskMD5Thread.Execute");
    }
  }
};

}  // namespace

// Deleted, or (a sync task) its row is gone.
static bool IsGone(const TDownloadTask& task, TProcessType processType);
// The synced item of a finished sync transfer takes its outcome; true when
// its file changed while it was uploaded as new (the row was marked).
static bool CompleteSyncedItem(TDownloadTask& task, TSyncTask& item);
static void AnnounceLoaded(TDownloadTask& task, TProcessType processType,
                           WindowHandle sourceHandle);
static TOwnedRef<TSyncHistoryTask> SyncHistoryEntry(const TDownloadTask& task);
static void CreateServerFolder(TDownloadTask& task, TProcessType processType);
static std::string SyncedItemMD5(TDownloadTask& task, TSyncTask& item);

// ---- Completion ----

static bool IsGone(const TDownloadTask& task, TProcessType processType) {
  if (task.Status == D::dtsDeleted) return true;
  return processType == PT::ptSync && !GlobalDB()->GetDTaskById(task.id, task.isFile);
}

void SetLoaded(TDownloadTask& task, TProcessType processType, WindowHandle sourceHandle) {
  CatchAndLog("TDownloadTask.SetLoaded", false, [&] {
    // A task deleted meanwhile has nothing left to finish.
    if (IsGone(task, processType)) return false;
    task.TimeFinish = Now();
    TOwnedRef<TSyncTask> changed;  // its file changed while it was uploaded
    {
      // The update's installer has no row; the other tasks and their synced
      // item change together or not at all. No DTask table lock is taken in
      // here: the open transaction already keeps the other threads'
      // statements out, and a thread holding that lock while it waits for its
      // statement would wait for this one forever.
      std::optional<TItemTransaction> transaction;
      if (processType != PT::ptUpdate) transaction.emplace("TDownloadTask.SetLoaded");
      if (processType == PT::ptSync) {
        if (auto item = GetSTask(task); item && CompleteSyncedItem(task, *item))
          changed = std::move(item);
      }
      task.LoadSize = task.FileSize.load();
      task.Status = D::dtsLoaded;
      Save(task, processType, {P::dtpStatus});
      if (transaction) transaction->Commit();
    }
    Update(task, processType);
    AddAsHTask(task, processType);
    AnnounceLoaded(task, processType, sourceHandle);
    if (changed) TransferTaskHooks()->ChangedDuringUpload(*changed);
    return true;
  });
}

static bool CompleteSyncedItem(TDownloadTask& task, TSyncTask& item) {
  if (task.isFile) AddActiveStatus(task, PT::ptSync, false);
  const bool changed = task.isFile && ChangedDuringUploadAsNew(task);
  TransferTaskHooks()->CompleteSyncedItem(task, item, changed);
  return changed;
}

static void AnnounceLoaded(TDownloadTask& task, TProcessType processType,
                           WindowHandle sourceHandle) {
  const auto hooks = TransferTaskHooks();
  if (task.Action == TSyncTaskAction::staUpload) {
    hooks->UsageEvent(kUsageFileOperation, "Upload");
    if (!CheckExit(false, true) && isScreenshot(task)) {
      const std::string path = task.GetPath();
      hooks->ScreenshotHint(Format(TranslatedText("Messages", "ScreenshotHeaderMsg"), {"Vexil"}),
                            path, TLocalProc::GetPreviewImageFileName(path), kScreenshotHintMinMs,
                            kScreenshotHintMaxMs);
      PostToMain(WM_SHOW_HINT_EX, 0);
      hooks->UsageEvent(kUsageFeature, "Screenshot");
    }
  } else {
    hooks->UsageEvent(kUsageFileOperation, "Download");
    DownloadFinished(task, processType);
  }
  if ((processType == PT::ptSync || processType == PT::ptUpload) && task.isFile) {
    if (TAccount* account = gAccount.Get()) account->UpdateFreeSpace(sourceHandle, true);
  } else if (processType == PT::ptUpdate) {
    if (!CheckTransferredUpdate(TMyProc::ToPath(task.directory, task.name), sourceHandle)) return;
    ChangeUpdate([&](TUpdate& update) {
      update.Status = TUpdateStatus::usDownloaded;
      update.directory = task.directory;
      update.name = task.name;
    });
    if (const auto controller = gInterfaceController.Get()) {
      controller->PostMessage(sourceHandle, WM_UPDATE_DOWNLOADED, 0, 0);
    }
    ChangeUpdate([](TUpdate& update) { update.id = 0; });
  }
}

void AddAsHTask(TDownloadTask& task, TProcessType processType) {
  CatchAndLog("TDownloadTask.AddAsHTask", false, [&] {
    if (processType == PT::ptDownload) {
      TDownload* download = gDownload.Get();
      AppendToHistory(download != nullptr ? download->History.get() : nullptr, task);
      // Posted: the message owns its text, so the download's thread need not
      // wait for the main thread.
      if (const auto controller = gInterfaceController.Get()) {
        controller->PostMessage(controller->MainHandle(), WM_SHOW_BALLOON_HINT, 1, 0,
                                "'" + task.name + "' " + TranslatedText("TaskHint", "downloaded"));
      }
    } else if (processType == PT::ptUpload) {
      TUpload* upload = gUpload.Get();
      AppendToHistory(upload != nullptr ? upload->History.get() : nullptr, task);
    } else if (processType == PT::ptSync) {
      TransferTaskHooks()->RecordSyncHistory(SyncHistoryEntry(task));
    }
    return true;
  });
}

static TOwnedRef<TSyncHistoryTask> SyncHistoryEntry(const TDownloadTask& task) {
  TOwnedRef<TSyncHistoryTask> entry(new TSyncHistoryTask());
  entry->id = task.updateFileId > 0 ? task.updateFileId : task.id;
  entry->name = task.name;
  entry->isFile = task.isFile;
  entry->directory = task.directory;
  if (task.Action == TSyncTaskAction::staUpload) {
    entry->Action = task.updateFileId > 0 ? TSyncHistoryTaskAction::shtaUpdated
                                          : TSyncHistoryTaskAction::shtaUploaded;
    entry->Source = TSyncQueueSource::sqsSite;
  } else {
    entry->Action = TSyncHistoryTaskAction::shtaDownloaded;
    entry->Source = TSyncQueueSource::sqsLocal;
  }
  if (const TUserOptions* options = gUserOptions.Get())
    entry->computerName = options->ComputerName();
  if (task.isFile) {
    entry->url = task.URL;
    entry->size = task.FileSize;
  }
  entry->TimeFinish = task.TimeFinish;
  entry->Elapsed = static_cast<int>(task.Elapsed);
  return entry;
}

void DownloadFinished(TDownloadTask& task, TProcessType processType) {
  CatchAndLog("TDownloadTask.DownloadFinished", false, [&] {
    std::shared_ptr<TLoadProcess> process;
    if (processType == PT::ptDownload) {
      process = ManualDownloadProcess();
    } else if (processType == PT::ptSync) {
      if (TSync* sync = gSync.Get()) process = sync->Process;
    }
    if (process) process->AddToDownloadFinishedQueue(task.id);
    return true;
  });
}

bool isScreenshot(const TDownloadTask& task) {
  return TLocalProc::IsScreenshotByPathAndExt(task.GetPath());
}

// ---- Folder tasks ----

void CreateDir(TDownloadTask& task, TProcessType processType) {
  CatchAndLog("TDownloadTask.CreateDir", false, [&] {
    if (task.Action == TSyncTaskAction::staUpload) {
      CreateServerFolder(task, processType);
    } else if (!task.directory.empty()) {
      TSyncFolderRef folder;
      if (processType == PT::ptSync) {
        if (auto item = GetSTask(task)) folder = item->GetSFolder();
      }
      if (!TLocalProc::MyCreateDir(TMyProc::ToPath(task.directory, task.name), folder.get())
               .empty()) {
        SetError(task, processType, ErrorsText("destDirNotFound"));
      } else {
        SetLoaded(task, processType, 0);
      }
    }
    return true;
  });
}

static void CreateServerFolder(TDownloadTask& task, TProcessType processType) {
  if (task.HasRealId()) {  // already on the server
    SetLoaded(task, processType, 0);
    return;
  }
  if (task.parentID <= 0 && !CreateParentDir(task, processType)) {
    SetError(task, processType, ErrorsText("parentFolderNotFoundOnSite"));
    return;
  }
  task.StartSpan(Now());
  task.Status = D::dtsLoading;
  // Made in the parent by the task's own server object; the service answers
  // the folder of that name when the parent holds one already.
  std::int64_t newId = 0;
  try {
    const IMyWeb web = AcquireMyWeb(task);
    if (web) newId = web->createNewFolder(task.parentID, task.name);
  } catch (const TEmptyException&) {
    throw;
  } catch (...) {
    LogCurrentException("TDownloadTask.CreateDir");
  }
  if (newId > 0) {
    SetUploadId(task, processType, newId);
    SetLoaded(task, processType, 0);
  } else {
    SetError(task, processType, ErrorsText("createDestFolderOnSite"));
  }
}

bool CreateParentDir(TDownloadTask& task, TProcessType processType) {
  return CatchAndLog("TDownloadTask.CreateParentDir", false, [&] {
    TOwnedRef<TDownloadTask> parent = GetParent(task, processType);
    if (!parent) return false;
    CreateDir(*parent, processType);
    if (parent->HasRealId()) {
      task.parentID = parent->id;
    } else if (parent->UploadId > 0) {
      task.parentID = parent->UploadId;
    }
    return true;
  });
}

// ---- MD5 ----

std::string GetMD5(TDownloadTask& task, TProcessType processType, bool inThread) {
  return CatchAndLog("TDownloadTask.GetMD5", std::string(), [&] {
    if (inThread) {
      auto* thread = new TGetDTaskMD5Thread(task);
      thread->SetFreeOnTerminate(true);
      thread->Start();
      return std::string();
    }
    if (processType == PT::ptSync) {
      if (auto item = GetSTask(task); item && !item->IsShortcut())
        return SyncedItemMD5(task, *item);
    }
    task.md5 = TLocalProc::GetFileMD5(task.GetPath(), kMD5Attempts);
    Save(task, processType, {P::dtpMD5});
    return task.md5;
  });
}

static std::string SyncedItemMD5(TDownloadTask& task, TSyncTask& item) {
  if (!item.md5.empty()) return item.md5;
  const std::string computed = TLocalProc::GetFileMD5(task.GetPath(), kMD5Attempts);
  if (computed.empty()) return computed;
  if (item.Action == TSyncTaskAction::staUpload) {
    TransferTaskHooks()->SetActiveUploadMD5(task, computed);
  }
  TItemTransaction transaction("TDownloadTask.GetMD5");
  task.md5 = computed;
  Save(task, PT::ptSync, {P::dtpMD5});
  item.md5 = computed;
  item.Save({S::stpMD5});
  transaction.Commit();
  return computed;
}

// ---- Overlay of the task's path ----

void SetIcon(TDownloadTask& task, TOverlayIconType overlayIcon, TSyncFolder* syncFolder,
             bool addParent) {
  CheckExit(true);
  if (const auto queue = IconQueueMan()) {
    queue->SetIcon(overlayIcon, syncFolder, addParent, true, task.GetPath(), task.ErrorText);
  }
}

void UpdateIcon(TDownloadTask& task, TOverlayIconType overlayIcon, const std::string& oldPath) {
  if (const auto queue = IconQueueMan()) queue->UpdateIcon(overlayIcon, oldPath, task.GetPath());
}

void RemoveIcon(TDownloadTask& task, TOverlayIconType overlayIcon) {
  if (const auto queue = IconQueueMan()) queue->RemoveIcon(overlayIcon, true, task.GetPath());
}

}  // namespace vexil
