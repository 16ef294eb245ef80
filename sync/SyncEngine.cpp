#include "sync/SyncEngine.h"

#include "sync/SyncQueueThread.h"

namespace vexil {

void InstallSyncEngine() {
  RegisterSyncQueueThread();
}

}  // namespace vexil
