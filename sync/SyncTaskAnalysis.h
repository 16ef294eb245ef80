#pragma once

#include <string>

#include "foundation/SharedObject.h"
#include "model/SyncedItemRow.h"
#include "platform/MessageBus.h"

namespace vexil {

// The analysis of a folder item and the merge and split of an item's two
// sides (sync/SyncTaskAnalysis.cpp). Any engine thread; each catches and logs
// its failures under "TSyncTask.<operation>" as the item's other operations
// do, and answers as stated.

// Compares a folder item's known children with the server's listing
// (satSite), a disk scan (satLocal) or both, and hands every difference to
// a sync action. OnlyZeroLevel limits the disk side to the direct content.
// True when the analysis ran to its end; a root whose server folder is gone
// ends the folder's synchronization (sourceHandle hears of it).
bool AnalyzeSubTasks(TSyncTask& item, TSyncAnalysisType AType, WindowHandle sourceHandle,
                     bool OnlyZeroLevel);
// Scans the folder's disk tree into the local item table; false for a file
// or when the scan failed.
bool GetLocalItems(TSyncTask& item, bool OnlyZeroLevel);
// For a new local item about to be created on the server: resolves a
// clash of its name with a known item, merging it (Status stsDeleted in
// memory: not to be created) or renaming the local copy (newName). True;
// a refusal is raised (a silent one where the caller stops quietly).
bool CheckIfExistsOnServer(TSyncTask& item, std::string& newName, std::string newDirectory,
                           TSyncHistoryTaskAction FAction, bool firstCheck);
// Merge the local (server) side of another item into the item.
bool UnifyWithLocal(TSyncTask& item, TSyncTask& localSTask);
bool UnifyWithSite(TSyncTask& item, TSyncTask& siteSTask);
// The item keeps its server side and is fetched again; its local copy,
// when there is one, becomes a new item (the twin answered, else the item
// itself, held once more; nil for an item new on the site).
TOwnedRef<TSyncTask> SeparateLocalEx(TSyncTask& item, const std::string& NewName);
bool SeparateLocal(TSyncTask& item, const std::string& NewName);
// The item keeps its local side as a new upload; the server side becomes a
// new item to download.
bool SeparateSite(TSyncTask& item);

}  // namespace vexil
