// The server's content changes of files.
#include <string>

#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/TextTable.h"
#include "model/SyncController.h"
#include "model/TransferRow.h"
#include "serverapi/MyItemServer.h"
#include "sync/SyncActionSteps.h"
#include "sync/SyncActions.h"
#include "sync/SyncTaskRelations.h"
#include "sync/SyncTaskStatus.h"
#include "sync/SyncTaskStops.h"
#include "transfer/DownloadTaskOutcomes.h"

namespace vexil {
namespace {

using namespace actions;
using P = TSyncTaskParam;
using A = TSyncHistoryTaskAction;
using S = TSyncTaskStatus;
using DTS = TDownloadTaskStatus;

// One update, built and run within a single expression. It holds references to the caller's item
// and texts, so it must not outlive that call.
struct TUpdateSite {
  TSyncTask& item;
  const std::string& newMD5;
  const std::string& computerName;
  TDateTime newDate;
  std::int64_t newSize;

  bool Run() {
    Debug("Updated on site: " + item.name);
    // An item with a shortcut target keeps its stored date, size and MD5, and the update counts as
    // handled.
    if (!item.shortcutTarget.empty()) return true;
    item.date = newDate;
    item.size = newSize;
    // Logged before the assignment below, which overwrites the old MD5.
    Debug(Format("Updated on site(md5) \"%s\": new - %s; old - %s", {item.name, newMD5, item.md5}));
    item.md5 = newMD5;
    item.percent = 0;
    item.Save({P::stpMD5, P::stpSize, P::stpDate});
    // A stopped item still records the new server values above, but no transfer, status change or
    // history entry follows.
    if (Stopped(item)) return true;
    // The old transfer is failed before a link is requested and before FollowStatus may delete the
    // task.
    FailRunningTransfer();
    if (item.Status != S::stsNew) StartGetDirectLink(item, nullptr);
    FollowStatus();
    ResetRetry(item);
    if (item.isFile) Synchronize(item);
    return true;
  }

  // A transfer under way carries the old content: the transfer threads' own
  // object is stopped, not only its row.
  void FailRunningTransfer() {
    const TOwnedRef<TDownloadTask> task = RunningTransfer();
    if (!task) return;
    const DTS status = task->Status;
    // A transfer in one of these states has already ended, so there is nothing to stop.
    if (status == DTS::dtsError || status == DTS::dtsLoaded || status == DTS::dtsDeleted) return;
    SetError(*task, TProcessType::ptSync, ErrorsText("fileInLoadUpdated"));
  }

  // Searches the active list first and falls back to GetDTask. The result is empty when the item
  // has no transfer id.
  TOwnedRef<TDownloadTask> RunningTransfer() const {
    if (item.DTask_id == 0) return {};
    // Every action but an upload, staNone included, searches the download list.
    const TSyncHistoryTaskAction list = item.Action == TSyncTaskAction::staUpload
                                            ? TSyncHistoryTaskAction::shtaUploaded
                                            : TSyncHistoryTaskAction::shtaDownloaded;
    TOwnedRef<TSharedObject> entry =
        Sync().ActiveTasks.GetTaskById(list, item.DTask_id, item.isFile);
    if (dynamic_cast<TDownloadTask*>(entry.get()) != nullptr) {
      // release() passes the held reference on to the new owner, so it is neither dropped nor
      // counted twice.
      return TOwnedRef<TDownloadTask>(static_cast<TDownloadTask*>(entry.release()));
    }
    return GetDTask(item);
  }

  // A synced item becomes a download, and an updated one waiting for upload becomes a conflict. A
  // new item keeps its status and gets only the history entry. Other states, such as updated with
  // a download pending, return without one.
  void FollowStatus() {
    if (item.Status == S::stsSynced) {
      item.Action = TSyncTaskAction::staDownload;
      item.Save({P::stpAction});
      SetUpdated(item, true, true);
    } else if (item.Status == S::stsUpdated && item.Action == TSyncTaskAction::staUpload) {
      // Both sides changed: neither is overwritten, the user resolves it.
      item.Status = S::stsConflicted;
      item.Action = TSyncTaskAction::staNone;
      item.Save({P::stpStatus, P::stpAction});
      Log().AddText("Set stsConflicted: " + item.name, "OnUpdateSiteSTask");
      // The pending upload is dropped, so it cannot overwrite the server's new content.
      DeleteDTask(item);
    } else if (item.Status != S::stsNew) {
      return;
    }
    AddHistory(item, A::shtaUpdated, TSyncQueueSource::sqsSite, ShortDate(newDate), computerName);
  }
};

}  // namespace

bool OnUpdateSiteSTask(TSyncTask& STask, const std::string& newMD5, const std::string& computerName,
                       TDateTime newDate, std::int64_t newSize) {
  try {
    return TUpdateSite{STask, newMD5, computerName, newDate, newSize}.Run();
  } catch (...) {
    // No exception leaves this function: Failed receives the item and supplies the result.
    return Failed(STask, "OnUpdateSiteSTask", [](const std::exception&) { return true; });
  }
}

}  // namespace vexil
