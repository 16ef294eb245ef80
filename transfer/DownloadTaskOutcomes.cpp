// How a transfer task ends or is judged: failures, removal, and the final
// checks of an upload and of a download address.
#include "transfer/DownloadTaskOutcomes.h"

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
#include "transfer/DownloadTaskResume.h"
#include "transfer/DownloadTaskState.h"
#include "transfer/SyncProcess.h"
#include "transfer/TransferTaskHooks.h"
#include "transfer/UpdateTransfer.h"

namespace vexil {
namespace {

using D = TDownloadTaskStatus;
using P = TDownloadTaskParam;
using O = TSyncItemOutcome;

// Turns the ways a transfer can fail, be dropped or be checked into changes of the task, its
// database row and its synced item. A failure enters through HandleError: SetError records it
// once, then the exception's type and text choose an outcome, and ApplyOutcome does the task's
// share and passes the rest to the sync engine through TransferTaskHooks. Delete clears what an
// unfinished transfer left before SetDeleted marks the task and unlinks the item. SetError and
// SetDeleted change the status while holding task.cs for writing.
constexpr const char* kNoLink = "err-link-fmt";
constexpr int kDeleteAttempts = 5;

bool Contains(const std::string& text, const std::string& part) {
  // An empty part counts as not found; std::string::find would report it at position 0, and an
  // error text that came back empty would then match every message.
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
  // The order of the tests is part of the rule: the text of a permission or empty-file failure
  // decides before the exception's type is looked at.
  const std::string message = E.what();
  if (Contains(message, "You don't have rights to upload to specified folder")) {
    return O::soStopPermission;
  }
  if (Contains(message, "Permission denied")) return O::soCancelUpdate;
  if (Contains(message, ErrorsText("fileEmpty"))) return O::soDeleteSynced;
  if (Is<TFileExistsException>(E)) {
    // With retry at 0 or 1 the sum is below 3 and the upload is tried again; from 2 on the task is
    // deleted, and a shortcut's item is also reported to the sync engine.
    if (item.retry + 1 < 3) return O::soRetry;
    return item.IsShortcut() ? O::soDeleteStop : O::soDelete;
  }
  if (Is<TAccountLimitException>(E) || Is<TParentNotFoundException>(E) ||
      Contains(message, "no dir") || Contains(message, "cause=5432 no fileobj")) {
    return O::soStop;
  }
  // soNone makes ApplyOutcome return at once, so after a socket error or a file that could not be
  // opened the task stays failed and the engine is not told here.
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
  // Of the failures that reach this line, a failed MD5 check discards the ranges held, and the
  // rest retry with them kept.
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
      // HandleError has already set dtsError, so SetDeleted may first send soClearError for the
      // item; the outcome itself follows at the end of this function, except for soDelete.
      Delete(task, TProcessType::ptSync);
      break;
    case O::soRetryFromZero:
      // The bytes held failed their check: the file is fetched again from byte 0.
      DeleteSegmentsOk(task, TProcessType::ptSync);
      break;
    default:
      break;
  }
  if (outcome != O::soDelete) TransferTaskHooks()->SyncItemOutcome(item, outcome, E, DisableMsg);
}

}  // namespace

static bool SetDeleted(TDownloadTask& task, TProcessType processType);

bool SetError(TDownloadTask& task, TProcessType processType, const std::string& error) {
  return CatchAndLog("TDownloadTask.SetError", false, [&] {
    {
      // The status test and the change share one write lock, so of two threads failing together
      // just one gets true and goes on to the outcome.
      const TScopedLock lock(task.cs, TLockType::ltLockForWrite);
      // The first failure of a run is the one kept.
      if (task.Status == D::dtsError || task.Status == D::dtsDeleted) return false;
      // DeleteUploadInfo must come first: it fills UploadId from the stored record, and
      // CancelUpload, reached through RemoveIncompleteFile, does nothing without a positive id.
      // The id cancelled is then replaced by task.id.
      if (task.Action == TSyncTaskAction::staUpload && task.UploadId <= 0) {
        DeleteUploadInfo(task);
        RemoveIncompleteFile(task, false);
        task.UploadId = task.id;
      }
      if (processType == TProcessType::ptSync) {
        if (auto item = GetSTask(task)) {
          item->SetErrorText(error);
          item->Save({TSyncTaskParam::stpErrorText});
        }
      }
      RemoveFromActiveTasks(task);
      task.Status = D::dtsError;
      task.ErrorText = error;
      Save(task, processType, {P::dtpStatus, P::dtpErrorText});
      Update(task, processType);
    }
    // Runs after the lock is released, so the folder's lock is not held while each sub-task takes
    // its own in the nested SetError.
    if (!task.isFile && Contains(error, ErrorsText("createDestFolderOnSite"))) {
      if (auto subTasks = GetSubTasks(task, processType)) {
        for (int i = 0; i < subTasks->Count(); ++i) {
          SetError(*subTasks->GetItems(i), processType, ErrorsText("createParentFolderOnSite"));
        }
      }
    }
    return true;
  });
}

void HandleError(TDownloadTask& task, TProcessType processType, const std::exception& E,
                 WindowHandle sourceHandle, bool DisableMsg) {
  CatchAndLog("TDownloadTask.HandleError", false, [&] {
    if (CheckExit(false, true)) return false;
    // False here covers a task that failed or was deleted before; stopping keeps a second failing
    // thread from applying a second outcome.
    if (!SetError(task, processType, E.what())) return false;
    if (processType == TProcessType::ptSync) {
      auto item = GetSTask(task);
      if (!item) return false;
      const O outcome = task.Action == TSyncTaskAction::staUpload     ? UploadOutcome(E, *item)
                        : task.Action == TSyncTaskAction::staDownload ? DownloadOutcome(E)
                                                                      : O::soNone;
      ApplyOutcome(task, outcome, *item, E, DisableMsg);
    } else if (processType == TProcessType::ptUpdate) {
      UpdateTransferFailed(sourceHandle, E.what());
    }
    return true;
  });
}

bool Delete(TDownloadTask& task, TProcessType processType) {
  return CatchAndLog("TDownloadTask.Delete", false, [&] {
    // For a loaded task this leaves the finished file on disk; its ranges and the item's link to
    // the task are still cleared by SetDeleted.
    if (task.Status != D::dtsLoaded && task.Status != D::dtsDeleted) {
      if (task.Action == TSyncTaskAction::staUpload) DeleteUploadInfo(task);
      RemoveIncompleteFile(task, false);
    }
    return SetDeleted(task, processType);
  });
}

static bool SetDeleted(TDownloadTask& task, TProcessType processType) {
  return CatchAndLog("TDownloadTask.SetDeleted", false, [&] {
    const TScopedLock lock(task.cs, TLockType::ltLockForWrite);
    // Read before SetStatus overwrites it: a failed task whose item has no stop type still has an
    // error to clear below.
    const bool failed = task.Status == D::dtsError;
    SetStatus(task, processType, D::dtsDeleted);
    AddActiveStatus(task, processType, false);
    DeleteSegmentsOk(task, processType);
    if (processType == TProcessType::ptSync) {
      if (auto item = GetSTask(task)) {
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

void RemoveIncompleteFile(TDownloadTask& task, bool wait) {
  CatchAndLog("TDownloadTask.RemoveIncompleteFile", false, [&] {
    if (task.Action == TSyncTaskAction::staUpload) {
      CancelUpload(task, wait);
      return true;
    }
    if (task.TempFile.empty()) return true;
    TSync* sync = gSync.Get();
    TSyncFolder* folder = sync != nullptr ? sync->GetActiveSFolder() : nullptr;
    // Five attempts mean at most four pauses, about 40 s in all. Delete calls this before
    // SetDeleted takes task.cs, so the wait is not spent in that lock.
    for (int attempt = 1; attempt <= kDeleteAttempts; ++attempt) {
      if (TLocalProc::GetFileSizeByName(task.TempFile) < 0) return true;
      if (TLocalProc::MyDeleteFile(task.TempFile, folder, false).empty()) return true;
      if (attempt < kDeleteAttempts) TMyProc::MySleep(10000, 50);
    }
    return false;
  });
}

void CancelUpload(TDownloadTask& task, bool /*wait*/) {
  CatchAndLog("TDownloadTask.CancelUpload", false, [&] {
    TSync* sync = gSync.Get();
    if (sync == nullptr || !sync->Process || task.UploadId <= 0) return false;
    // Stored, so a cancel asked for before an exit is sent after the next start.
    sync->Process->AddToCancelUploadQueue(task.UploadId, task.name, true);
    return true;
  });
}

void DeleteUploadInfo(TDownloadTask& task) {
  CatchAndLog("TDownloadTask.DeleteUploadInfo", false, [&] {
    if (task.UploadId <= 0) {
      // Looked up before the record is deleted below, because afterwards the id that CancelUpload
      // needs could not be read from it.
      if (auto info = GlobalDB()->GetFileUploadInfo(task.id)) task.UploadId = info->fileId;
    }
    if (task.id < 0) return GlobalDB()->DeleteFileUploadInfo(task.id);
    return GlobalDB()->DeleteFileUploadInfo(task.parentID, task.updateFileName, task.FileSize);
  });
}

void RemoveFromActiveTasks(TDownloadTask& task) {
  TransferTaskHooks()->RemoveFromActiveLists(task);
}

std::string CheckUploadSuccess(TDownloadTask& task, TProcessType processType,
                               const std::string& md5) {
  try {
    if (CheckExit(false, true)) return "TExitException";
    const std::int64_t fileId = task.updateFileId > 0 ? task.updateFileId : task.UploadId;
    const IMyWeb web = AcquireMyWeb(task);
    if (!web) throw TUploadException(ErrorsText("getItemInfo"));
    // An empty file has no byte range to send, as GetSegmentsNO finds none missing for size 0, so
    // its finish is requested here.
    if (task.FileSize == 0) web->uploadFinishFile(task.uploadUrl, fileId, md5);
    bool isError = false;
    TOwnedRef<TMyItem> item = web->getItemInfo(fileId, true, isError);
    if (isError) throw TUploadException(ErrorsText("getItemInfo"));
    if (!item) throw TUploadException(ErrorsText("FileExists"));
    task.TimeSite = item->date;
    {
      const TScopedLock lock(task.cs, TLockType::ltLockForWrite);
      if (item->Incomplete() || item->md5.empty()) {
        GetSegmentsNO(task, processType, false);
        // With ranges missing, the local size is read again: if it equals the server's, the
        // failure is reported as parts not uploaded, while a different size falls through to the
        // MD5 failure. CheckFileSize may itself throw when the file cannot be read, and that text
        // is returned instead.
        if (task.SegmentsNO.Count() > 0) {
          CheckFileSize(task, processType);
          if (task.FileSize == item->size) throw TUploadException("Not all the parts uploaded");
        }
        throw TMD5CheckUploadException(task.name);
      }
    }
    // A file that changed while it went as new (the sync engine marked the
    // row) differs from what the service holds: the service's file is the
    // item's all the same, and the change follows as an update.
    if (Lower(item->md5) != Lower(md5) && !ChangedDuringUploadAsNew(task)) {
      throw TMD5CheckUploadException(task.name);
    }
    task.URL = item->downloadLink;
    return {};
  } catch (const TUploadException& e) {
    return e.Message();
  } catch (const std::exception& e) {
    LogCurrentException("TDownloadTask.CheckUploadSuccess");
    return e.what();
  }
}

bool ChangedDuringUploadAsNew(const TDownloadTask& task) {
  if (task.Action != TSyncTaskAction::staUpload || task.updateFileId > 0) return false;
  if (task.Modified) return true;
  // The mark may be in the database while this object still holds an older state, so the row is
  // read again when the local flag is not set.
  const TOwnedRef<TDownloadTask> row = GlobalDB()->GetDTaskById(task.id, task.isFile);
  return row && row->Modified;
}

bool CheckURL(TDownloadTask& task, TProcessType processType) {
  return CatchAndLog("TDownloadTask.CheckURL", false, [&] {
    if (processType == TProcessType::ptSync &&
        (task.URL.empty() || task.URL == kNoLink ||
         Contains(task.ErrorText, ErrorsText("directLinkNotValid")))) {
      if (auto item = GetSTask(task)) {
        const IMyWeb web = AcquireMyWeb(task);
        task.URL = web ? web->getDirectLink(item->downloadLink) : std::string();
        // An empty answer is not saved: the row and the item keep their old link, and the test
        // below returns false.
        if (!task.URL.empty()) {
          Save(task, processType, {P::dtpURL});
          item->directLink = task.URL;
          item->Save({TSyncTaskParam::stpDirectLink});
        }
      }
    }
    if (task.URL.empty() || task.URL == kNoLink) return false;
    // Trimmed before the scheme is added, as a leading blank would otherwise end up between the
    // scheme and the host.
    task.URL = Trim(task.URL);
    if (!Contains(task.URL, "https://") && !Contains(task.URL, "http://"))
      task.URL = "http://" + task.URL;
    return true;
  });
}

void CheckFileSize(TDownloadTask& task, TProcessType processType) {
  const std::int64_t size = TLocalProc::GetFileSizeByName(task.GetPath());
  if (size < 0) throw TUploadException(ErrorsText("fileSizeCalc"));
  // SetSize is called just for a real difference: a file grown from 100 to 120 bytes gets 120.
  if (size != task.FileSize) SetSize(task, processType, size);
}

}  // namespace vexil
