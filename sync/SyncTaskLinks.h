#pragma once

#include <string>

#include "model/SyncedItemRow.h"

namespace vexil {

// Shortcut files (".lnk") and linked folders of a synced item, defined in
// sync/SyncTaskLinks.cpp (MoveToExternalFolder in sync/SyncTaskLinksMove.cpp).
// Each catches and logs its failures under "TSyncTask.<operation>" and
// answers false.

// A ".lnk" item: a link to an existing file makes a linked file, any other
// target is tried as a linked folder. False when it stays what it was; a
// failure of the program's own is also shown as a notification.
bool HandleShortcut(TSyncTask& item);
// Makes the item a linked folder of the target, which becomes a sync
// folder of its own (FName, when given, the name the item takes). An item
// found on disk first makes room for the folder's name beside its ".lnk"
// file. False for a missing target, one inside a sync folder, or a ".lnk"
// inside a linked folder.
bool HandleFolderShortcut(TSyncTask& item, const std::string& FShortcutTarget,
                          const std::string& FName);
// The item becomes a link to APath: its name takes the ".lnk" extension.
bool ConvertToShortcut(TSyncTask& item, const std::string& APath);
// Stores a changed target; a linked folder's sub-items follow it.
bool SetShortcutTarget(TSyncTask& item, const std::string& FShortcutTarget);
// A linked folder becomes a plain folder of the sync folder holding its
// ".lnk" file, its own sync folder dissolved; with deleteOnLocal the ".lnk"
// file goes to the Trash, with deleteOnServer the server folder goes, else
// it is stopped (AStopType) or becomes new on the site. newSTask (may be
// nil) is what the ".lnk" file becomes: the user decides whether it goes
// or is uploaded. True at once for an item that is no linked folder.
bool BreakSubSynchronization(TSyncTask& item, TSyncTask* newSTask, bool deleteOnServer,
                             bool deleteOnLocal);
bool BreakSubSynchronization(TSyncTask& item, TSyncStopType AStopType, TSyncErrorType AErrorType,
                             const std::string& AErrorText, bool forceRemove);
bool BreakSubSynchronization(TSyncTask& item, TSyncTask* newSTask, bool deleteOnServer,
                             bool deleteOnLocal, TSyncStopType AStopType, TSyncErrorType AErrorType,
                             const std::string& AErrorText, bool forceRemove);
// Main thread: moves a synced folder out of the sync root to a place the
// user picks (moved on one file system, else copied after a free-space
// check) and leaves a shortcut that links it back; a taken or synced place
// is refused with a message and asked again. False when the user cancels
// or a step fails (a failed move is undone, a failed copy removed).
bool MoveToExternalFolder(TSyncTask& item);

}  // namespace vexil
