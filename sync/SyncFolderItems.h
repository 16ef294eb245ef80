#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "model/SyncFolderRow.h"

namespace vexil {

// A sync folder's items, rows of sync.db read on demand
// (sync/SyncFolderItems.cpp); every list or object handed out belongs to
// the caller. Any thread. Failures are logged under
// "TSyncFolder.<operation>" and answer the neutral value (false, nil, 0).

// A copy of the folder's root item, from the folder's cache or else read
// from its row; nil when there is no root row.
TOwnedRef<TSyncTask> GetRoot(TSyncFolder& folder);
// Marks the root item changed.
void SetRootUpdated(TSyncFolder& folder);
TOwnedRef<TSyncTask> GetSTaskByID(TSyncFolder& folder, std::int64_t STask_id, bool IsFile);
// Never a deleted item; a ".lnk" file not found is looked up as a folder.
TOwnedRef<TSyncTask> GetSTaskByName(TSyncFolder& folder, const std::string& Name,
                                    const std::string& Directory, bool IsFile,
                                    TSyncAnalysisType SyncType);
// The folder's ID for the local root, else the id of the folder item at
// Directory; 0.
std::int64_t FindDir(TSyncFolder& folder, const std::string& Directory);
std::unique_ptr<TSyncTaskList> GetSTasks(TSyncFolder& folder, int Count, TSTPSet STaskParams,
                                         std::int64_t FParentId, TSTSSet Statuses, bool IsFile,
                                         TSyncStopType stopType);
std::unique_ptr<TSyncTaskList> GetSTasks(TSyncFolder& folder, TSTPSet STaskParams,
                                         std::int64_t FParentId, TSTSSet Statuses, bool IsFile,
                                         TSyncStopType stopType);
bool DeleteSTaskById(TSyncFolder& folder, std::int64_t STask_id, bool IsFile);
void ClearSTasks(TSyncFolder& folder, bool deleteRoot);
bool SaveSTasks(const TSyncTaskList& STasks, bool toAdd);
bool MoveSTasksToParent(TSyncFolder& folder);
// Finishes the items an analysis left analyzing; raises TExitException.
void CheckSTasksAnalyzing(TSyncFolder& folder);

}  // namespace vexil
