#pragma once

#include "model/SyncHistoryRow.h"

namespace vexil {

// Inserts the sync history entry as a new row of the history table
// (sync/SyncHistorySave.cpp); false (logged under "TSyncHistoryTask.Save")
// when that fails. Any thread.
bool Save(const TSyncHistoryTask& task);

}  // namespace vexil
