#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model/SyncFolderRow.h"
#include "model/SyncQueueRow.h"
#include "platform/Thread.h"

namespace vexil {

class TPassTransaction;

// One pass over a sync folder's queue of local changes, on its own thread:
// walks the rows in arrival order, merges the patterns that programs leave
// (a new folder renamed, a file saved through a temporary name, a delete
// and re-create, an add and delete) into the change they mean, and hands
// the rest to the local change actions (gLocalChangeActions). The pass
// holds the folder's csSTasks, its queue-thread lock and a sync-queue
// transaction, which it lets go while the folder monitors write rows
// (StartSQueueEvent reset) so that they never wait on each other. It ends
// when the queue is exhausted, or silently when a row cannot be applied
// yet (that row and the later ones wait for the next pass); a file that is
// still open only holds back its own rows and those that depend on them.
// Failures are logged under "TSyncQueueThread.<handler>" and end the pass;
// locks, transaction and the analysis display are released however it
// ends. The thread frees itself; the folder's QueueInProcess is set for
// its whole life.
class TSyncQueueThread : public TThread {
 public:
  explicit TSyncQueueThread(TSyncFolder& folder);
  ~TSyncQueueThread() override;

  // Makes and starts a pass for the folder (which must be alive).
  static void Run(TSyncFolder& folder);

 protected:
  void Execute() override;

 private:
  void Pass();
  void Walk(TPassTransaction& transaction);
  void Step();
  void CheckStartMoving(bool endOfPass);
  void WaitForQueueWriters(TPassTransaction& transaction);
  void EndOfPass();

  bool ActiveRootRule();
  void OnNone();
  void OnAdded();
  void OnDeleted();
  void OnRenamedOld();
  void OnRenamedNew();
  void OnUpdated();

  // The merges and applications of the handlers; each works on SQTask.
  bool RenamedAfterAdd(bool folder);
  bool DeletedInOtherFolder();
  bool SavedAsWorkbook();
  void ApplyAdd();
  void RenamedBackFromTemp();
  bool ReplacedByOtherKind(const TSyncQueueTask& arrival);
  void Move(TSyncQueueTask& arrival, TSyncTask& item);
  void PlainDelete();
  void Settle(const TSyncQueueTask& row);
  [[noreturn]] void WithdrawForMissingRoot();
  void SavedThroughTemp(TSyncQueueTask& partner);
  void Rename(TSyncQueueTask& partner);

  // The row `step` rows after (before, when negative) `row`; with `wait`, a
  // missing next row is read once more after 2 s in which the monitors may
  // write.
  std::unique_ptr<TSyncQueueTask> Near(const TSyncQueueTask& row, int step, bool wait = false);
  void MoveOn(int step = 1);
  void Defer(const std::string& path);
  bool Deferred(const TSyncQueueTask& row) const;

  TSyncFolderRef FolderRef;
  TSyncFolder* SFolderPointer;
  TPassTransaction* FTransaction = nullptr;  // while the pass walks
  std::unique_ptr<TSyncQueueTask> SQTask;
  int TotalTaskCount = 0;
  int MoveTaskCount = 0;
  std::vector<std::string> FDeferred;  // paths whose rows wait for the next pass
};

}  // namespace vexil
