#include "sync/SyncTransferThreads.h"

#include <string>

#include "model/MyItem.h"
#include "model/SyncController.h"
#include "model/SyncFolderRow.h"
#include "model/SyncedItemRow.h"
#include "model/TransferRow.h"
#include "sync/SyncActions.h"
#include "sync/SyncFolderWork.h"
#include "sync/SyncQueueHost.h"

namespace vexil {

bool TSyncTransferThreads::ChangedOnServer(TSyncTask& item, const TMyItem& server) {
  return OnUpdateSiteSTask(item, server.md5, std::string(), server.date, server.size);
}

void TSyncTransferThreads::ChangedDuringUpload(TSyncTask& item) {
  // A file still open is checked at its close, which the monitor reports.
  LocalChangeActions()->OnUpdateLocalSTask(item, "", 0, -1);
}

void TSyncTransferThreads::SyncItemOutcome(TSyncTask& item, TSyncItemOutcome outcome,
                                           const std::exception& E, bool DisableMsg) {
  using O = TSyncItemOutcome;
  switch (outcome) {
    case O::soStopPermission:
      item.SetDoNotSync(TSyncStopType::sstPermission, false, DisableMsg);
      break;
    case O::soCancelUpdate:
      item.CancelUpdate();
      break;
    case O::soDeleteSynced:
      item.SetSynced(true);
      break;
    case O::soDeleteStop:
      // The shortcut's stop tells its reason even where the task was quiet.
      item.SetDoNotSync(E, false);
      break;
    case O::soStop:
      item.SetDoNotSync(E, DisableMsg);
      break;
    case O::soRetry:
    case O::soRetryFromZero:
      item.IncRetry(E);
      break;
    case O::soDeletedOnServer:
      RunWork(SyncWork().OnDeleteSiteSTask, "OnDeleteSiteSTask", item, std::string(),
              std::string("HandleError"));
      break;
    case O::soClearError:
      item.AddActiveStatus(false, TSyncHistoryTaskAction::shtaNone, false);
      break;
    case O::soNone:
    case O::soDelete:
      break;
  }
}

void RegisterSyncFolderTransfers() {
  TSyncFolderWork& work = SyncFolderWork();
  work.StartDTask.Set([](TDownloadTask& task, TSyncFolder& folder, bool showLoading) {
    task.Start(TProcessType::ptSync);
    if (showLoading) task.SetIcon(TOverlayIconType::oitLoading, &folder, true);
  });
  work.StopDTask.Set([](TDownloadTask& task) { task.Stop(TProcessType::ptSync); });
  work.StopWithError.Set([](TSyncTask& item, const std::string& text) { item.SetDoNotSync(text); });
}

}  // namespace vexil
