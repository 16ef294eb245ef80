/*
 * Connects the sync engine to the rest of the program at start-up. The program hands over one host
 * object, kept in a slot that SyncEngineHost reads, and InstallSyncEngine then registers the
 * engine's services and transfer hooks.
 */
#include "sync/SyncEngine.h"

#include <utility>

#include "foundation/Seam.h"
#include "sync/BackgroundQueues.h"
#include "sync/CheckMD5.h"
#include "sync/FolderMonitorHost.h"
#include "sync/SizeManager.h"
#include "sync/SyncFolderPlacement.h"
#include "sync/SyncQueueHost.h"
#include "sync/SyncQueueThread.h"
#include "sync/SyncTaskLinks.h"
#include "sync/SyncTaskSharing.h"
#include "sync/SyncTransferThreads.h"
#include "sync/Synchronization.h"
#include "transfer/SyncProcessHost.h"

namespace vexil {
namespace {

// A slot of the start-up: the program's composition test names it while
// no host was handed over.
Seam<std::shared_ptr<ISyncEngineHost>>& HostSlot() {
  // Built on the first call, so it is ready however early another file's start-up code asks for
  // it.
  static Seam<std::shared_ptr<ISyncEngineHost>> slot{"SyncEngineHost"};
  return slot;
}

}  // namespace

void SetSyncEngineHost(std::shared_ptr<ISyncEngineHost> host) {
  HostSlot().Set(std::move(host));
}

std::shared_ptr<ISyncEngineHost> SyncEngineHost() {
  return HostSlot().Get();
}

void InstallSyncEngine(std::shared_ptr<ISyncEngineHost> host) {
  // The host goes in first, so it is already available to whatever the registrations below set up.
  SetSyncEngineHost(std::move(host));
  RegisterSynchronization();
  RegisterSyncTaskSharing();
  RegisterBackgroundQueues();
  RegisterSyncQueueHost();
  RegisterFolderMonitorHost();
  RegisterSyncProcessHost();
  SetTransferTaskHooks(std::make_shared<TSyncTransferThreads>());
}

}  // namespace vexil
