// How a transfer task ends or is judged: failures, removal, and the final
// checks of an upload and of a download address.
#include <algorithm>
#include <cctype>

#include "database/DB.h"
#include "foundation/CatchAndLog.h"
#include "foundation/Desktop.h"
#include "foundation/Exceptions.h"
#include "foundation/Globals.h"
#include "foundation/IniParams.h"
#include "foundation/InterfaceController.h"
#include "foundation/LocalProcListings.h"
#include "foundation/Log.h"
#include "foundation/MyProcNotifications.h"
#include "foundation/MyProcThreads.h"
#include "foundation/Notifications.h"
#include "foundation/TextTable.h"
#include "foundation/WindowMessages.h"
#include "model/LocalProcFiles.h"
#include "model/MyItem.h"
#include "model/SyncController.h"
#include "model/TransferRow.h"
#include "platform/Http.h"
#include "serverapi/Account.h"
#include "serverapi/MyWeb.h"
#include "transfer/ActiveTotals.h"
#include "transfer/SyncProcess.h"
#include "transfer/TransferTaskHooks.h"
#include "transfer/UpdateTransfer.h"

namespace vexil {
namespace {

using D = TDownloadTaskStatus;
using P = TDownloadTaskParam;
using O = TSyncItemOutcome;

constexpr const char* kNoLink = "err-link-fmt";
constexpr int kDeleteAttempts = 5;

bool Contains(const std::string& text, const std::string& part) {
  return !part.empty() && text.find(part) != std::string::npos;
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

template <class E>
bool Is(const std::exception& e) {
  return dynamic_cast<const E*>(&e) != nullptr;
}

// What the synced item of a failed sync upload gets, by the first matching row.
O UploadOutcome(const std::exception& E, const TSyncTask& item) {
  const std::string message = E.what();
  if (Contains(message, "You don't have rights to upload to specified folder")) {
    return O::soStopPermission;
  }
  if (Contains(message, "Permission denied")) return O::soCancelUpdate;
  if (Contains(message, ErrorsText("fileEmpty"))) return O::soDeleteSynced;
  if (Is<TFileExistsException>(E)) {
    if (item.retry + 1 < 3) return O::soRetry;
    return item.IsShortcut() ? O::soDeleteStop : O::soDelete;
  }
  if (Is<TAccountLimitException>(E) || Is<TParentNotFoundException>(E) ||
      Contains(message, "no dir") || Contains(message, "cause=5432 no fileobj")) {
    return O::soStop;
  }
  if (Is<EHttpSocketError>(E) || Contains(message, ErrorsText("OpenFile"))) return O::soNone;
  return O::soRetry;
}

O DownloadOutcome(const std::exception& E) {
  const std::string message = E.what();
  if (Contains(message, ErrorsText("fileEmpty"))) return O::soDeleteSynced;
  if (Is<TAccountItemExistsException>(E)) return O::soDeletedOnServer;
  if (Is<TDownloadFileSizeLimitException>(E) || Is<TLocalFreeSpaceException>(E) ||
      Contains(message, ErrorsText("cantCreateTempDir")) || Is<TRenameFileException>(E)) {
    return O::soStop;
  }
  if (Is<EHttpSocketError>(E)) return O::soNone;
  return Is<TMD5CheckDownloadException>(E) ? O::soRetryFromZero : O::soRetry;
}

// Does the task's part of an outcome and hands the rest to the sync engine.
void ApplyOutcome(TDownloadTask& task, O outcome, TSyncTask& item, const std::exception& E,
                  bool DisableMsg) {
  switch (outcome) {
    case O::soNone:
      return;
    case O::soDelete:
    case O::soDeleteSynced:
    case O::soDeleteStop:
      task.Delete(TProcessType::ptSync);
      break;
    case O::soRetryFromZero:
      // The bytes held failed their check: the file is fetched again from byte 0.
      task.DeleteSegmentsOk(TProcessType::ptSync);
      break;
    default:
      break;
  }
  if (outcome != O::soDelete) TransferTaskHooks()->SyncItemOutcome(item, outcome, E, DisableMsg);
}

}  // namespace

bool TDownloadTask::SetError(TProcessType processType, const std::string& error) {
  return CatchAndLog("TDownloadTask.SetError", false, [&] {
    {
      const TScopedLock lock(cs, TLockType::ltLockForWrite);
      // The first failure of a run is the one kept.
      if (Status == D::dtsError || Status == D::dtsDeleted) return false;
      if (Action == TSyncTaskAction::staUpload && UploadId <= 0) {
        DeleteUploadInfo();
        RemoveIncompleteFile(false);
        UploadId = id;
      }
      if (processType == TProcessType::ptSync) {
        if (auto item = GetSTask()) {
          item->SetErrorText(error);
          item->Save({TSyncTaskParam::stpErrorText});
        }
      }
      RemoveFromActiveTasks();
      Status = D::dtsError;
      ErrorText = error;
      Save(processType, {P::dtpStatus, P::dtpErrorText});
      Update(processType);
    }
    if (!isFile && Contains(error, ErrorsText("createDestFolderOnSite"))) {
      if (auto subTasks = GetSubTasks(processType)) {
        for (int i = 0; i < subTasks->Count(); ++i) {
          subTasks->GetItems(i)->SetError(processType, ErrorsText("createParentFolderOnSite"));
        }
      }
    }
    return true;
  });
}

void TDownloadTask::HandleError(TProcessType processType, const std::exception& E,
                                WindowHandle sourceHandle, bool DisableMsg) {
  CatchAndLog("TDownloadTask.HandleError", false, [&] {
    if (CheckExit(false, true)) return false;
    if (!SetError(processType, E.what())) return false;
    if (processType == TProcessType::ptSync) {
      auto item = GetSTask();
      if (!item) return false;
      const O outcome = Action == TSyncTaskAction::staUpload     ? UploadOutcome(E, *item)
                        : Action == TSyncTaskAction::staDownload ? DownloadOutcome(E)
                                                                 : O::soNone;
      ApplyOutcome(*this, outcome, *item, E, DisableMsg);
    } else if (processType == TProcessType::ptUpdate) {
      UpdateTransferFailed(sourceHandle, E.what());
    }
    return true;
  });
}

bool TDownloadTask::Delete(TProcessType processType) {
  return CatchAndLog("TDownloadTask.Delete", false, [&] {
    if (Status != D::dtsLoaded && Status != D::dtsDeleted) {
      if (Action == TSyncTaskAction::staUpload) DeleteUploadInfo();
      RemoveIncompleteFile(false);
    }
    return SetDeleted(processType);
  });
}

bool TDownloadTask::SetDeleted(TProcessType processType) {
  return CatchAndLog("TDownloadTask.SetDeleted", false, [&] {
    const TScopedLock lock(cs, TLockType::ltLockForWrite);
    const bool failed = Status == D::dtsError;
    SetStatus(processType, D::dtsDeleted);
    AddActiveStatus(processType, false);
    DeleteSegmentsOk(processType);
    if (processType == TProcessType::ptSync) {
      if (auto item = GetSTask()) {
        if (failed && item->stopType == TSyncStopType::sstNone) {
          TransferTaskHooks()->SyncItemOutcome(*item, O::soClearError, TMyException(""), false);
        }
        item->DTask_id = 0;
        item->Save({TSyncTaskParam::stpDTaskId});
      }
    }
    return true;
  });
}

void TDownloadTask::RemoveIncompleteFile(bool wait) {
  CatchAndLog("TDownloadTask.RemoveIncompleteFile", false, [&] {
    if (Action == TSyncTaskAction::staUpload) {
      CancelUpload(wait);
      return true;
    }
    if (TempFile.empty()) return true;
    TSync* sync = gSync.Get();
    TSyncFolder* folder = sync != nullptr ? sync->GetActiveSFolder() : nullptr;
    for (int attempt = 1; attempt <= kDeleteAttempts; ++attempt) {
      if (TLocalProc::GetFileSizeByName(TempFile) < 0) return true;
      if (TLocalProc::MyDeleteFile(TempFile, folder, false).empty()) return true;
      if (attempt < kDeleteAttempts) TMyProc::MySleep(10000, 50);
    }
    return false;
  });
}

void TDownloadTask::CancelUpload(bool /*wait*/) {
  CatchAndLog("TDownloadTask.CancelUpload", false, [&] {
    TSync* sync = gSync.Get();
    if (sync == nullptr || !sync->Process || UploadId <= 0) return false;
    // Stored, so a cancel asked for before an exit is sent after the next start.
    sync->Process->AddToCancelUploadQueue(UploadId, name, true);
    return true;
  });
}

void TDownloadTask::DeleteUploadInfo() {
  CatchAndLog("TDownloadTask.DeleteUploadInfo", false, [&] {
    if (UploadId <= 0) {
      if (auto info = GlobalDB()->GetFileUploadInfo(id)) UploadId = info->fileId;
    }
    if (id < 0) return GlobalDB()->DeleteFileUploadInfo(id);
    return GlobalDB()->DeleteFileUploadInfo(parentID, updateFileName, FileSize);
  });
}

void TDownloadTask::RemoveFromActiveTasks() {
  TransferTaskHooks()->RemoveFromActiveLists(*this);
}

std::string TDownloadTask::CheckUploadSuccess(TProcessType processType, const std::string& md5) {
  try {
    if (CheckExit(false, true)) return "TExitException";
    const std::int64_t fileId = updateFileId > 0 ? updateFileId : UploadId;
    const IMyWeb web = AcquireMyWeb();
    if (!web) throw TUploadException(ErrorsText("getItemInfo"));
    if (FileSize == 0) web->uploadFinishFile(uploadUrl, fileId, md5);
    bool isError = false;
    TOwnedRef<TMyItem> item = web->getItemInfo(fileId, true, isError);
    if (isError) throw TUploadException(ErrorsText("getItemInfo"));
    if (!item) throw TUploadException(ErrorsText("FileExists"));
    TimeSite = item->date;
    {
      const TScopedLock lock(cs, TLockType::ltLockForWrite);
      if (item->Incomplete() || item->md5.empty()) {
        GetSegmentsNO(processType, false);
        if (SegmentsNO.Count() > 0) {
          CheckFileSize(processType);
          if (FileSize == item->size) throw TUploadException("Not all the parts uploaded");
        }
        throw TMD5CheckUploadException(name);
      }
    }
    // A file that changed while it went as new (the sync engine marked the
    // row) differs from what the service holds: the service's file is the
    // item's all the same, and the change follows as an update.
    if (Lower(item->md5) != Lower(md5) && !ChangedDuringUploadAsNew()) {
      throw TMD5CheckUploadException(name);
    }
    URL = item->downloadLink;
    return {};
  } catch (const TUploadException& e) {
    return e.Message();
  } catch (const std::exception& e) {
    LogCurrentException("TDownloadTask.CheckUploadSuccess");
    return e.what();
  }
}

bool TDownloadTask::ChangedDuringUploadAsNew() const {
  if (Action != TSyncTaskAction::staUpload || updateFileId > 0) return false;
  if (Modified) return true;
  const TOwnedRef<TDownloadTask> row = GlobalDB()->GetDTaskById(id, isFile);
  return row && row->Modified;
}

bool TDownloadTask::CheckURL(TProcessType processType) {
  return CatchAndLog("TDownloadTask.CheckURL", false, [&] {
    if (processType == TProcessType::ptSync &&
        (URL.empty() || URL == kNoLink || Contains(ErrorText, ErrorsText("directLinkNotValid")))) {
      if (auto item = GetSTask()) {
        const IMyWeb web = AcquireMyWeb();
        URL = web ? web->getDirectLink(item->downloadLink) : std::string();
        if (!URL.empty()) {
          Save(processType, {P::dtpURL});
          item->directLink = URL;
          item->Save({TSyncTaskParam::stpDirectLink});
        }
      }
    }
    if (URL.empty() || URL == kNoLink) return false;
    URL = Trim(URL);
    if (!Contains(URL, "https://") && !Contains(URL, "http://")) URL = "http://" + URL;
    return true;
  });
}

void TDownloadTask::CheckFileSize(TProcessType processType) {
  const std::int64_t size = TLocalProc::GetFileSizeByName(GetPath());
  if (size < 0) throw TUploadException(ErrorsText("fileSizeCalc"));
  if (size != FileSize) SetSize(processType, size);
}

}  // namespace vexil
