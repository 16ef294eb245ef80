// How a transfer task ends well: completion and its history record, the
// folder tasks, the MD5 of the local file and the overlay of the task's path.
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
        task->GetMD5(PT::ptSync, false);
      }
    } catch (...) {
      LogCurrentException("TGetDTaskMD5Thread.Execute");
    }
  }
};

}  // namespace

// ---- Completion ----

bool TDownloadTask::IsGone(TProcessType processType) const {
  if (Status == D::dtsDeleted) return true;
  return processType == PT::ptSync && !GlobalDB()->GetDTaskById(id, isFile);
}

void TDownloadTask::SetLoaded(TProcessType processType, WindowHandle sourceHandle) {
  CatchAndLog("TDownloadTask.SetLoaded", false, [&] {
    // A task deleted meanwhile has nothing left to finish.
    if (IsGone(processType)) return false;
    TimeFinish = Now();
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
        if (auto item = GetSTask(); item && CompleteSyncedItem(*item)) changed = std::move(item);
      }
      LoadSize = FileSize.load();
      Status = D::dtsLoaded;
      Save(processType, {P::dtpStatus});
      if (transaction) transaction->Commit();
    }
    Update(processType);
    AddAsHTask(processType);
    AnnounceLoaded(processType, sourceHandle);
    if (changed) TransferTaskHooks()->ChangedDuringUpload(*changed);
    return true;
  });
}

bool TDownloadTask::CompleteSyncedItem(TSyncTask& item) {
  if (isFile) AddActiveStatus(PT::ptSync, false);
  const bool changed = isFile && ChangedDuringUploadAsNew();
  TransferTaskHooks()->CompleteSyncedItem(*this, item, changed);
  return changed;
}

void TDownloadTask::AnnounceLoaded(TProcessType processType, WindowHandle sourceHandle) {
  const auto hooks = TransferTaskHooks();
  if (Action == TSyncTaskAction::staUpload) {
    hooks->UsageEvent(kUsageFileOperation, "Upload");
    if (!CheckExit(false, true) && isScreenshot()) {
      const std::string path = GetPath();
      hooks->ScreenshotHint(Format(TranslatedText("Messages", "ScreenshotHeaderMsg"), {"Vexil"}),
                            path, TLocalProc::GetPreviewImageFileName(path), kScreenshotHintMinMs,
                            kScreenshotHintMaxMs);
      PostToMain(WM_SHOW_HINT_EX, 0);
      hooks->UsageEvent(kUsageFeature, "Screenshot");
    }
  } else {
    hooks->UsageEvent(kUsageFileOperation, "Download");
    DownloadFinished(processType);
  }
  if ((processType == PT::ptSync || processType == PT::ptUpload) && isFile) {
    if (TAccount* account = gAccount.Get()) account->UpdateFreeSpace(sourceHandle, true);
  } else if (processType == PT::ptUpdate) {
    if (!CheckTransferredUpdate(TMyProc::ToPath(directory, name), sourceHandle)) return;
    ChangeUpdate([&](TUpdate& update) {
      update.Status = TUpdateStatus::usDownloaded;
      update.directory = directory;
      update.name = name;
    });
    if (const auto controller = gInterfaceController.Get()) {
      controller->PostMessage(sourceHandle, WM_UPDATE_DOWNLOADED, 0, 0);
    }
    ChangeUpdate([](TUpdate& update) { update.id = 0; });
  }
}

void TDownloadTask::AddAsHTask(TProcessType processType) {
  CatchAndLog("TDownloadTask.AddAsHTask", false, [&] {
    if (processType == PT::ptDownload) {
      TDownload* download = gDownload.Get();
      AppendToHistory(download != nullptr ? download->History.get() : nullptr, *this);
      // Posted: the message owns its text, so the download's thread need not
      // wait for the main thread.
      if (const auto controller = gInterfaceController.Get()) {
        controller->PostMessage(controller->MainHandle(), WM_SHOW_BALLOON_HINT, 1, 0,
                                "'" + name + "' " + TranslatedText("TaskHint", "downloaded"));
      }
    } else if (processType == PT::ptUpload) {
      TUpload* upload = gUpload.Get();
      AppendToHistory(upload != nullptr ? upload->History.get() : nullptr, *this);
    } else if (processType == PT::ptSync) {
      TransferTaskHooks()->RecordSyncHistory(SyncHistoryEntry());
    }
    return true;
  });
}

TOwnedRef<TSyncHistoryTask> TDownloadTask::SyncHistoryEntry() const {
  TOwnedRef<TSyncHistoryTask> entry(new TSyncHistoryTask());
  entry->id = updateFileId > 0 ? updateFileId : id;
  entry->name = name;
  entry->isFile = isFile;
  entry->directory = directory;
  if (Action == TSyncTaskAction::staUpload) {
    entry->Action = updateFileId > 0 ? TSyncHistoryTaskAction::shtaUpdated
                                     : TSyncHistoryTaskAction::shtaUploaded;
    entry->Source = TSyncQueueSource::sqsSite;
  } else {
    entry->Action = TSyncHistoryTaskAction::shtaDownloaded;
    entry->Source = TSyncQueueSource::sqsLocal;
  }
  if (const TUserOptions* options = gUserOptions.Get())
    entry->computerName = options->ComputerName();
  if (isFile) {
    entry->url = URL;
    entry->size = FileSize;
  }
  entry->TimeFinish = TimeFinish;
  entry->Elapsed = static_cast<int>(Elapsed);
  return entry;
}

void TDownloadTask::DownloadFinished(TProcessType processType) {
  CatchAndLog("TDownloadTask.DownloadFinished", false, [&] {
    std::shared_ptr<TLoadProcess> process;
    if (processType == PT::ptDownload) {
      process = ManualDownloadProcess();
    } else if (processType == PT::ptSync) {
      if (TSync* sync = gSync.Get()) process = sync->Process;
    }
    if (process) process->AddToDownloadFinishedQueue(id);
    return true;
  });
}

bool TDownloadTask::isScreenshot() const {
  return TLocalProc::IsScreenshotByPathAndExt(GetPath());
}

// ---- Folder tasks ----

void TDownloadTask::CreateDir(TProcessType processType) {
  CatchAndLog("TDownloadTask.CreateDir", false, [&] {
    if (Action == TSyncTaskAction::staUpload) {
      CreateServerFolder(processType);
    } else if (!directory.empty()) {
      TSyncFolderRef folder;
      if (processType == PT::ptSync) {
        if (auto item = GetSTask()) folder = item->GetSFolder();
      }
      if (!TLocalProc::MyCreateDir(TMyProc::ToPath(directory, name), folder.get()).empty()) {
        SetError(processType, ErrorsText("destDirNotFound"));
      } else {
        SetLoaded(processType, 0);
      }
    }
    return true;
  });
}

void TDownloadTask::CreateServerFolder(TProcessType processType) {
  if (HasRealId()) {  // already on the server
    SetLoaded(processType, 0);
    return;
  }
  if (parentID <= 0 && !CreateParentDir(processType)) {
    SetError(processType, ErrorsText("parentFolderNotFoundOnSite"));
    return;
  }
  StartSpan(Now());
  Status = D::dtsLoading;
  // Made in the parent by the task's own server object; the service answers
  // the folder of that name when the parent holds one already.
  std::int64_t newId = 0;
  try {
    const IMyWeb web = AcquireMyWeb();
    if (web) newId = web->createNewFolder(parentID, name);
  } catch (const TEmptyException&) {
    throw;
  } catch (...) {
    LogCurrentException("TDownloadTask.CreateDir");
  }
  if (newId > 0) {
    SetUploadId(processType, newId);
    SetLoaded(processType, 0);
  } else {
    SetError(processType, ErrorsText("createDestFolderOnSite"));
  }
}

bool TDownloadTask::CreateParentDir(TProcessType processType) {
  return CatchAndLog("TDownloadTask.CreateParentDir", false, [&] {
    TOwnedRef<TDownloadTask> parent = GetParent(processType);
    if (!parent) return false;
    parent->CreateDir(processType);
    if (parent->HasRealId()) {
      parentID = parent->id;
    } else if (parent->UploadId > 0) {
      parentID = parent->UploadId;
    }
    return true;
  });
}

// ---- MD5 ----

std::string TDownloadTask::GetMD5(TProcessType processType, bool inThread) {
  return CatchAndLog("TDownloadTask.GetMD5", std::string(), [&] {
    if (inThread) {
      auto* thread = new TGetDTaskMD5Thread(*this);
      thread->SetFreeOnTerminate(true);
      thread->Start();
      return std::string();
    }
    if (processType == PT::ptSync) {
      if (auto item = GetSTask(); item && !item->IsShortcut()) return SyncedItemMD5(*item);
    }
    md5 = TLocalProc::GetFileMD5(GetPath(), kMD5Attempts);
    Save(processType, {P::dtpMD5});
    return md5;
  });
}

std::string TDownloadTask::SyncedItemMD5(TSyncTask& item) {
  if (!item.md5.empty()) return item.md5;
  const std::string computed = TLocalProc::GetFileMD5(GetPath(), kMD5Attempts);
  if (computed.empty()) return computed;
  if (item.Action == TSyncTaskAction::staUpload) {
    TransferTaskHooks()->SetActiveUploadMD5(*this, computed);
  }
  TItemTransaction transaction("TDownloadTask.GetMD5");
  md5 = computed;
  Save(PT::ptSync, {P::dtpMD5});
  item.md5 = computed;
  item.Save({S::stpMD5});
  transaction.Commit();
  return computed;
}

// ---- Overlay of the task's path ----

void TDownloadTask::SetIcon(TOverlayIconType overlayIcon, TSyncFolder* syncFolder, bool addParent) {
  CheckExit(true);
  if (const auto queue = IconQueueMan()) {
    queue->SetIcon(overlayIcon, syncFolder, addParent, true, GetPath(), ErrorText);
  }
}

void TDownloadTask::UpdateIcon(TOverlayIconType overlayIcon, const std::string& oldPath) {
  if (const auto queue = IconQueueMan()) queue->UpdateIcon(overlayIcon, oldPath, GetPath());
}

void TDownloadTask::RemoveIcon(TOverlayIconType overlayIcon) {
  if (const auto queue = IconQueueMan()) queue->RemoveIcon(overlayIcon, true, GetPath());
}

}  // namespace vexil
