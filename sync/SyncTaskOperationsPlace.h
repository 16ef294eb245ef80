#pragma once

#include <cstdint>
#include <string>

#include "model/SyncedItemRow.h"

namespace vexil {

// An item's place (sync/SyncTaskOperationsPlace.cpp): its rename and move
// with the rows below it and every transfer task, and its restore from the
// server's recycle bin. Any engine thread; failures are logged under
// "TSyncTask.<operation>".

// Give the row, the descendants' rows and every transfer task the new
// place, in one transaction; a stopped item's overlay moves along. False
// after a failure (a database error reaches the caller).
bool Rename(TSyncTask& item, const std::string& newDir, const std::string& newName);
bool RenameSubTasks(TSyncTask& item, const std::string& newDir);
bool Move(TSyncTask& item, const std::string& newDir, std::int64_t newParentId,
          const std::string& newName);
// Asks the server to restore the item from its recycle bin; when it
// cannot, the local copy is uploaded again as a new item. True when the
// server restored it (and at once for an item it never knew).
bool RestoreOnServer(TSyncTask& item);

}  // namespace vexil
