#include "sync/SyncEngine.h"

#include "sync/BackgroundQueues.h"
#include "sync/CheckMD5.h"
#include "sync/FolderMonitorHost.h"
#include "sync/SizeManager.h"
#include "sync/SyncActions.h"
#include "sync/SyncFolderAnalysis.h"
#include "sync/SyncFolderHistory.h"
#include "sync/SyncFolderPlacement.h"
#include "sync/SyncQueueHost.h"
#include "sync/SyncQueueThread.h"
#include "sync/SyncTaskLinks.h"
#include "sync/SyncTaskOperations.h"
#include "sync/SyncTaskSharing.h"
#include "sync/SyncTransferThreads.h"
#include "sync/Synchronization.h"
#include "transfer/SyncProcessHost.h"

namespace vexil {

void InstallSyncEngine() {
  RegisterSyncQueueThread();
  RegisterSynchronization();
  RegisterSyncActions();
  RegisterSyncFolderAnalysis();
  RegisterItemOperations();
  RegisterSyncTaskSharing();
  RegisterSyncTaskLinks();
  RegisterBackgroundQueues();
  RegisterSyncQueueHost();
  RegisterFolderMonitorHost();
  RegisterSyncFolderHistory();
  RegisterSyncProcessHost();
  RegisterSizeManager();
  RegisterCheckMD5();
  RegisterSyncFolderPlacement();
  RegisterSyncFolderTransfers();
  SetTransferTaskHooks(std::make_shared<TSyncTransferThreads>());
}

}  // namespace vexil
