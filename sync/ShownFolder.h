#pragma once

#include <memory>

#include "model/SyncedItemRow.h"

namespace vexil {

// Helpers of the synced item's rules (sync/SyncTaskStatus.cpp), on the
// item's thread.

// The folder the main window shows: its status changes end there and
// refresh the window.
bool IsShownFolder(const TSyncTask& item);
// Tells the main window that the shown folder changed; with a test event
// name, the test interface too.
void RefreshShownFolder(const char* testEvent);
// The direct children; TSyncException when they cannot be read, so that the
// operation does not end with half a subtree changed.
std::unique_ptr<TSyncTaskList> Children(const TSyncTask& item);

}  // namespace vexil
