#pragma once

#include <exception>
#include <memory>
#include <string>

#include "foundation/MyObjects.h"
#include "foundation/SharedObject.h"
#include "platform/MessageBus.h"

namespace vexil {

class TDownloadTask;
class TMyItem;
class TSyncHistoryTask;
class TSegment;
class TSyncTask;
class TThread;

// What becomes of the synced item of a failed or deleted sync transfer.
enum class TSyncItemOutcome : int {
  soNone,
  soStopPermission,   // stopped for lack of rights
  soCancelUpdate,     // the local change is undone
  soDeleteSynced,     // the task was deleted; the item is synced
  soDelete,           // the task was deleted (nothing is handed on)
  soDeleteStop,       // the task was deleted; the item (a shortcut) is stopped
  soStop,             // stopped with the failure
  soRetry,            // one more retry is counted
  soRetryFromZero,    // the held ranges were dropped; one more retry
  soDeletedOnServer,  // the server's deletion is applied locally
  soClearError        // the deleted task's error entry goes
};

// What the transfer task hands to the parts that are made later: the file
// and segment threads, the task windows and the overlay icons. Start-up
// installs the object that answers (SetTransferTaskHooks); until then each
// operation answers its safe default and says so once in the log. Called on
// any thread.
class ITransferTaskHooks {
 public:
  virtual ~ITransferTaskHooks() = default;

  // Creates and starts the file thread of the task's direction (default:
  // false, nothing started).
  virtual bool StartFileThread(TDownloadTask& task, TProcessType processType,
                               WindowHandle sourceHandle) = 0;
  // Creates, fills and starts one segment thread with its own copy of the
  // range; false when it could not start (default: false).
  virtual bool StartSegmentThread(TDownloadTask& task, const TSegment& segment,
                                  TThread* parentThread, const std::string& cookies) = 0;
  // Asks the open task windows to reload their lists (default: nothing).
  virtual void UpdateTaskWindows() = 0;
  // Moves the error overlay of a failed task from oldPath to newPath
  // (default: nothing).
  virtual void MoveErrorIcon(const std::string& oldPath, const std::string& newPath) = 0;
  // Hands the synced item its outcome (default: nothing).
  virtual void SyncItemOutcome(TSyncTask& item, TSyncItemOutcome outcome, const std::exception& E,
                               bool DisableMsg) = 0;
  // Takes the task out of the sync engine's lists of running transfers
  // (default: nothing).
  virtual void RemoveFromActiveLists(TDownloadTask& task) = 0;

  // Parts that a hooks object may answer; each does nothing unless it does.
  // The server's file of an update about to be uploaded is another version
  // than the one the synced item's local edit was based on: the sync engine
  // takes it as a change made on the server (the local file becomes a
  // conflicted copy, the server's version is downloaded). True when it did;
  // false leaves the upload to go on.
  virtual bool ChangedOnServer(TSyncTask& /*item*/, const TMyItem& /*server*/) { return false; }
  // The local file of a finished upload as new changed while it went: the
  // sync engine checks it again as a local change of the synced item, which
  // has no base MD5 then (an update follows when the content differs).
  virtual void ChangedDuringUpload(TSyncTask& /*item*/) {}
  // The synced item of a finished download takes the read-only state of the
  // shared folder it lies in.
  virtual void CheckIfReadOnly(TSyncTask& /*item*/) {}
  // The running upload's entry in the sync engine's active list takes the
  // MD5 computed for it.
  virtual void SetActiveUploadMD5(TDownloadTask& /*task*/, const std::string& /*md5*/) {}
  // The synced item of a finished sync transfer takes what the transfer
  // gives it (an upload's server id, link and MD5; a download's size and
  // date) and becomes synced; a folder becomes synced once its content is.
  // changedDuringUpload: the file of an upload as new changed while it went,
  // so what the service holds is not known to be its content (no base MD5).
  // Runs inside the transfer's transaction.
  virtual void CompleteSyncedItem(TDownloadTask& /*task*/, TSyncTask& /*item*/,
                                  bool /*changedDuringUpload*/) {}
  // The entry of a finished sync transfer joins the sync history of this
  // run and its table.
  virtual void RecordSyncHistory(TOwnedRef<TSyncHistoryTask> /*entry*/) {}
  // One usage-statistics event (category kUsageFileOperation or kUsageFeature).
  virtual void UsageEvent(const std::string& /*category*/, const std::string& /*label*/) {}
  // The notification of a new screenshot, shown between minMs and maxMs.
  virtual void ScreenshotHint(const std::string& /*header*/, const std::string& /*image*/,
                              const std::string& /*preview*/, int /*minMs*/, int /*maxMs*/) {}
};

inline constexpr const char* kUsageFileOperation = "fileOperation";
inline constexpr const char* kUsageFeature = "feature";

void SetTransferTaskHooks(std::shared_ptr<ITransferTaskHooks> hooks);
// The installed hooks, or the default ones.
std::shared_ptr<ITransferTaskHooks> TransferTaskHooks();

}  // namespace vexil
