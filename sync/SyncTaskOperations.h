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

// The one thread that tells the server, one call per file, that files
// finished synchronizing, in the order they were reported to the slot
// (TSync::SyncFinishedThrd). While the list is empty, or nobody is signed
// in, it waits for the next report; it ends when terminated or the program
// stops, leaving the slot free for a new thread. A report that fails is
// tried again after 10 s on the program clock; one the service refuses for
// good (the file is gone) counts as done. Counted; frees itself. Failures
// are logged under "TSyncFinishedThread.Execute" and end the thread.
class TSyncFinishedThread : public TThread {
 public:
  explicit TSyncFinishedThread(std::shared_ptr<TSyncFinishedSlot> slot);

 protected:
  void Execute() override;

 private:
  // The first id to report; false when the thread is to end (the slot is
  // then free).
  bool NextReport(std::int64_t& id);
  bool Report(std::int64_t id);
  void Done(std::int64_t id);
  // The pause after a failed report; false when terminated meanwhile.
  bool WaitBeforeRetry();
  void Leave();

  TThreadCounter counter_{&TThreadCount::SyncFinished};
  std::shared_ptr<TSyncFinishedSlot> slot_;
  bool left_ = false;  // the slot no longer names this thread
};

// Fills the seams through which the rest of the engine reaches the item
// operations (TSyncWork::StartSync and the operations of TSyncTaskWork).
void RegisterItemOperations();

}  // namespace vexil
