#pragma once

#include <cstdint>
#include <vector>

#include "foundation/WindowMessages.h"
#include "model/SyncFolderRow.h"

namespace vexil {

// Running a sync folder (sync/SyncFolderRun.cpp): the start of its
// synchronization, its pause, the queue start, the history-check wait, its relatives
// and its row. Any thread. Failures are logged under
// "TSyncFolder.<operation>" and answer the neutral value (false, nil, 0).

// Starts or restarts the work on the folder; true.
bool Synchronize(TSyncFolder& folder, WindowHandle sourceHandle, bool newlyCreated,
                 bool analyzeSubSFolder, bool Reanalyse);
// Pausing stops the folder's monitor; resuming starts it and then an
// analysis. Nothing when the value does not change.
void SetPaused(TSyncFolder& folder, bool Value);
inline void Pause(TSyncFolder& folder) {
  SetPaused(folder, true);
}
inline void Resume(TSyncFolder& folder) {
  SetPaused(folder, false);
}
// Starts a queue thread of the folder (a linked folder: of its parent)
// unless one runs, another thread holds csQueue, or the status is not active.
// A start that finds a pass running is kept for that pass's end.
void StartQueue(TSyncFolder& folder);
// The end of a queue pass (its thread, as it goes): the next pass starts
// at once when a start was asked meanwhile.
void QueuePassEnded(TSyncFolder& folder);
// Waits in 500 ms steps while the history check (of the parent, for a
// linked folder) runs; TExitException once the program stops.
void WaitIfCheckHistory(TSyncFolder& folder);
// The parent of a linked folder, held; empty for a sync root or when gone.
TSyncFolderRef GetParent(const TSyncFolder& folder);
// The live linked folders of the folder, each held.
std::vector<TSyncFolderRef> GetSubSFolders(const TSyncFolder& folder);

// Writes the folder's row (deletes it for sfsDeleted); false while the
// program stops or nobody is signed in.
bool Save(TSyncFolder& folder, bool toAdd);
// Raises TSyncException naming the reason when PCFolder or ID is synced
// already.
void CheckIfAlreadySync(TSyncFolder& folder);
// The root item's id of the first folder of the sync controller's list; 0
// when there is none.
std::int64_t GetRootSTaskID();

}  // namespace vexil
