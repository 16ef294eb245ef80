/*
 * Writes the result of a sync transfer into its synced item. A success ends in CompleteSyncedItem,
 * which stores what the transfer learnt before it sets a file synced; a failure or deletion
 * reaches SyncItemOutcome as an outcome already chosen and goes to the matching stop, retry or
 * status operation. Changes met on either side during the transfer are handed to the ordinary site
 * or local update actions.
 */
#include "sync/SyncTransferThreads.h"

#include <string>
#include <utility>

#include "database/DB.h"
#include "model/MyItem.h"
#include "model/SyncController.h"
#include "model/SyncFolderRow.h"
#include "model/SyncedItemRow.h"
#include "model/TransferRow.h"
#include "sync/SyncActions.h"
#include "sync/SyncHistory.h"
#include "sync/SyncQueueHost.h"
#include "sync/SyncTaskCancel.h"
#include "sync/SyncTaskRelations.h"
#include "sync/SyncTaskStatus.h"
#include "sync/SyncTaskStops.h"
#include "transfer/DownloadTaskCompletion.h"

namespace vexil {

void TSyncCompletionThreads::CompleteSyncedItem(TDownloadTask& task, TSyncTask& item,
                                                bool changedDuringUpload) {
  using S = TSyncTaskParam;
  if (!task.isFile) {
    if (task.Action == TSyncTaskAction::staUpload) {
      item.date = task.TimeFinish;
      item.Save({S::stpDate});
    }
    // A folder's state follows from its contents, so it is worked out here and not simply set.
    CheckIfDirSynced(item, true);
    return;
  }
  if (task.Action == TSyncTaskAction::staUpload) {
    // An upload as new trades the item's id for the server's: with updateFileId 0 and UploadId 900
    // the item becomes 900. An update keeps its id.
    if (task.updateFileId <= 0 && task.UploadId > 0 && task.UploadId != item.id) {
      SetId(item, task.UploadId);
    }
    item.downloadLink = task.URL;
    if (changedDuringUpload) {
      // What the service holds is not known to be the file's content: no base.
      item.md5.clear();
    } else if (item.md5.empty() && !task.md5.empty()) {
      // The content uploaded is the base the next local edit is told from.
      item.md5 = task.md5;
    }
    item.Save({S::stpDownloadLink, S::stpMD5});
  } else {
    // OnUpdateLocalSTask compares the disk with these two values; left stale, they could make the
    // download look like a local edit.
    item.dateLocal = task.TimeFinish;
    item.size = task.FileSize;
    item.Save({S::stpSize, S::stpDateLocal});
    TransferTaskHooks()->CheckIfReadOnly(item);
  }
  SetSynced(item, true);
}

void TSyncCompletionThreads::RecordSyncHistory(TOwnedRef<TSyncHistoryTask> entry) {
  vexil::RecordSyncHistory(std::move(entry));
}

bool TSyncTransferThreads::ChangedOnServer(TSyncTask& item, const TMyItem& server) {
  return OnUpdateSiteSTask(item, server.md5, std::string(), server.date, server.size);
}

// An empty MD5, date 0 and size -1 mean that no facts are known, so the action compares the
// content itself.
void TSyncTransferThreads::ChangedDuringUpload(TSyncTask& item) {
  // A file still open is checked at its close, which the monitor reports.
  LocalChangeActions()->OnUpdateLocalSTask(item, "", 0, -1);
}

void TSyncTransferThreads::SyncItemOutcome(TSyncTask& item, TSyncItemOutcome outcome,
                                           const std::exception& E, bool DisableMsg) {
  using O = TSyncItemOutcome;
  switch (outcome) {
    case O::soStopPermission:
      SetDoNotSync(item, TSyncStopType::sstPermission, false, DisableMsg);
      break;
    case O::soCancelUpdate:
      CancelUpdate(item);
      break;
    case O::soDeleteSynced:
      SetSynced(item, true);
      break;
    case O::soDeleteStop:
      // The shortcut's stop tells its reason even where the task was quiet.
      SetDoNotSync(item, E, false);
      break;
    case O::soStop:
      SetDoNotSync(item, E, DisableMsg);
      break;
    // Both count as one failure; IncRetry stops the item at the third.
    case O::soRetry:
    case O::soRetryFromZero:
      IncRetry(item, E);
      break;
    case O::soDeletedOnServer:
      OnDeleteSiteSTask(item, std::string(), "HandleError");
      break;
    case O::soClearError:
      AddActiveStatus(item, false, TSyncHistoryTaskAction::shtaNone, false);
      break;
    case O::soNone:
    case O::soDelete:
      break;
  }
}

}  // namespace vexil
