#pragma once

#include <cstdint>
#include <memory>

#include "foundation/Globals.h"
#include "foundation/MyObjects.h"
#include "model/SyncController.h"
#include "model/SyncedItemRow.h"
#include "platform/MessageBus.h"
#include "platform/Thread.h"

namespace vexil {

// The synchronization of an item and its transfer task
// (sync/SyncTaskOperations.cpp). Any engine thread.

// Synchronizes the item on a TStartSyncThread, which reads its row again;
// the threads run one after another (the call waits for the previous
// one). Nothing for a stopped item.
void StartSync(TSyncTask& item, bool FFromAnalysis);
// Turns the item, and for a folder every not stopped child (and below)
// that is new, updated or conflicted and has no transfer, into transfer
// tasks. subLevel -1 is the outermost call, which holds the folder's
// csSynchronizeSTask. A conflicted file keeps its local content as a
// conflicted copy and takes the server's version. False while its
// transfer is pending (a ready one gets the sync process started), while
// another synchronization of the root runs, or after a failure, which
// counts against the item (IncRetry) when it has a message.
bool Synchronize(TSyncTask& item, int subLevel, bool fromAnalysis);
// Creates, stores and starts the item's transfer task in place of the old
// one. True also when there is nothing to do (an upload below a folder
// the server does not know yet, a deleted or stopped item, an upload
// whose file is gone, a store that failed or a database error); false
// after any other failure (logged). Never raises.
bool AddAsDTask(TSyncTask& item, int subLevel);

// The synchronization of one item, started by StartSync: reads
// the item's row again (under its folder's csSTasks) and synchronizes it, so
// that an item deleted meanwhile is left alone. One runs at a time; counted
// from construction to destruction; frees itself. Failures are logged under
// "TStartSyncThread.Execute".
class TStartSyncThread : public TThread {
 public:
  TStartSyncThread(std::int64_t SFolder_id, std::int64_t STask_id, bool isFile,
                   WindowHandle sourceHandle, bool fromAnalysis);

 protected:
  void Execute() override;

 private:
  TThreadCounter counter_{&TThreadCount::StartSync};
  WindowHandle sourceHandle;
  std::int64_t SFolder_id;
  std::int64_t STask_id;
  bool isFile;
  bool fromAnalysis;
};

}  // namespace vexil
