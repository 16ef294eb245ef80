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

// The synchronization of one item, started by TSyncTask::StartSync: reads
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

// Fills the seams through which the rest of the engine reaches the item
// operations (TSyncWork::StartSync and the operations of TSyncTaskWork).
void RegisterItemOperations();

}  // namespace vexil
