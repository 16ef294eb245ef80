#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "database/TableList.h"
#include "foundation/FileID.h"
#include "sync/BackgroundQueueThread.h"

namespace vexil {

class TCommonFileQueueThread;

// What the two persistent queues of server operations (deletes, moves)
// share: each queued item is an entry of a worker's list and a row of the
// manager's table in sync.db, so that what a run leaves behind is done by
// the next one. `CS` serialises queueing with the workers' taking of
// entries; nobody holds it during a server call or while writing the table
// (a write may wait for another thread's transaction, whose thread may be
// queueing: a transaction comes before CS, never the other way). Any
// thread queues, inside a transaction or not; failures of the table are
// logged.
class TCommonFileQueueMan {
 public:
  explicit TCommonFileQueueMan(TTableList ATable) : Table(ATable) {}
  virtual ~TCommonFileQueueMan() = default;
  TCommonFileQueueMan(const TCommonFileQueueMan&) = delete;
  TCommonFileQueueMan& operator=(const TCommonFileQueueMan&) = delete;

  // Deletes the rows of those ids of one kind (and target, when above 0).
  void Forget(std::span<const std::int64_t> AIDs, bool AIsFile, std::int64_t AParentDirID);

  std::mutex CS;
  const TTableList Table;

 protected:
  // Appends the item to the worker's list and stores its row, then resumes
  // the worker when asked to. An id of 0 or less (an item the server does
  // not know) is accepted and ignored; false only without a worker.
  bool Queue(TCommonFileQueueThread* AWorker, std::int64_t AFileID, bool AIsFile,
             std::int64_t AParentDirID, bool AResume);
};

// A worker of a persistent queue, for files or for folders (IsFiles) or,
// with both kinds in one list, for either.
class TCommonFileQueueThread : public TBackgroundQueueThread<TFileID> {
 public:
  TCommonFileQueueThread(TCommonFileQueueMan& AParent, bool AIsFiles)
      : IsFiles(AIsFiles), Parent(AParent) {}

  const bool IsFiles;

 protected:
  // Appends the rows an earlier run left in the table: those of the
  // worker's kind, or with AAllKinds every row.
  void LoadRows(bool AAllKinds);
  // Up to ALimit entries from the head, taken under the manager's CS.
  std::vector<TFileID> TakeQueued(std::size_t ALimit);

  TCommonFileQueueMan& Parent;
};

}  // namespace vexil
