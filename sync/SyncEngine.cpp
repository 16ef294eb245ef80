#include "sync/SyncEngine.h"

#include "sync/BackgroundQueues.h"
#include "sync/SyncFolderAnalysis.h"
#include "sync/SyncQueueThread.h"
#include "sync/SyncTaskOperations.h"
#include "sync/Synchronization.h"

namespace vexil {

void InstallSyncEngine() {
  RegisterSyncQueueThread();
  RegisterSynchronization();
  RegisterSyncFolderAnalysis();
  RegisterItemOperations();
  RegisterBackgroundQueues();
}

}  // namespace vexil
