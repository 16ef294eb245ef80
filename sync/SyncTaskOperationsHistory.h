#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/Globals.h"
#include "model/SyncController.h"
#include "model/SyncedItemRow.h"
#include "platform/Thread.h"

namespace vexil {

// What an item's actions leave behind (sync/SyncTaskOperationsHistory.cpp):
// the record in the sync history and the report to the server that a file
// finished synchronizing. Any engine thread; failures are logged under
// "TSyncTask.<operation>", never raised.

// Records the item's action in the sync history and, for most actions,
// reports a finished file to the server in the background. Empty
// computerName: this computer; "other": the web account.
void AddAsSHTask(const TSyncTask& item, TSyncHistoryTaskAction shtAction, TSyncQueueSource Source,
                 const std::string& optionalStr, const std::string& computerName);
// Queues a file with a server id for the report that it finished.
void StartSyncFinished(const TSyncTask& item);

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

}  // namespace vexil
