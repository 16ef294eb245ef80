#pragma once

#include "foundation/SharedObject.h"
#include "model/SyncHistoryRow.h"
#include "model/SyncedItemRow.h"

namespace vexil {

// The synced file of a record still among the sync history's recent
// updates, found by its name and folder; nil when the record left the list
// or no such file is synced. The list's read lock is held for the test and
// the look-up only. Any thread.
TOwnedRef<TSyncTask> RecentFileItem(const TSyncHistoryTask* ARecord);

}  // namespace vexil
