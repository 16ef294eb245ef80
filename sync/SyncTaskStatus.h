#pragma once

#include "model/SyncedItemRow.h"

namespace vexil {

// The status rules of a synced item (sync/SyncTaskStatus.cpp): each change
// is saved at once and travels up the parent chain as far as it changes a
// parent's summary, with the overlays and the shown folder's status in line.
// Any engine thread. Failures are logged under "TSyncTask.<operation>" and
// never raised, except a database error (TDBException), which reaches the
// caller so that the transaction around it rolls back whole.

void SetUpdated(TSyncTask& item, bool addToUpdate, bool toUpdateIcon);
void SetSynced(TSyncTask& item, bool toUpdateIcon);
void SetAnalyzing(TSyncTask& item);
void SetParentUpdated(TSyncTask& item, bool addToUpdate);
void CheckIfDirSynced(TSyncTask& item, bool updateIcon);
void CheckIfParentSynced(TSyncTask& item, bool updateIcon);
void resetUpdate(TSyncTask& item, bool toUpdateIcon);
// Deletes the row, its transfer task and, for a folder, the whole subtree.
void SetDeleted(TSyncTask& item);
bool DeleteSubTasks(TSyncTask& item);
// True marks the item (and a folder's whole subtree) to be downloaded,
// dropping transfer tasks; False changes nothing.
void SetNewOnSite(TSyncTask& item, bool Value);
// True marks the item alone to be uploaded; False changes nothing.
void SetNewOnLocal(TSyncTask& item, bool Value);

}  // namespace vexil
