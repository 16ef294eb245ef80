#pragma once

#include <string>

#include "model/SyncedItemRow.h"

namespace vexil {

// The undo of local changes the user may not make in a folder shared with
// him (sync/SyncTaskCancel.cpp). Each catches and logs its failures under
// "TSyncTask.<operation>" and answers false; none raises.

// Before a local change of the item goes to the server: true when the user
// may not make it and it was undone (or the new item stopped).
bool CheckToCancel(TSyncTask& item, TSyncHistoryTaskAction AAction,
                   const std::string& ANewName = "", TSyncFolder* ASFolder = nullptr);
// The undo of each kind of local change the user may not make; true when
// done. CancelUpdate is also the answer to an upload the server refused for
// lack of rights.
bool CancelAdd(TSyncTask& item, TSyncFolder* ASFolder);
bool CancelDelete(TSyncTask& item);
bool CancelRename(TSyncTask& item, const std::string& ANewName, TSyncFolder* ASFolder);
bool CancelUpdate(TSyncTask& item);

}  // namespace vexil
