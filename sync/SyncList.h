#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "model/SyncController.h"

namespace vexil {

// The folder list's loading and saving, its checks of a place, and the
// lookups of items and transfers across every sync folder
// (sync/SyncList.cpp). Any thread. Failures are logged under
// "TSyncList.<operation>" and answer the neutral value (false, nil, 0,
// fasNone). The lookups that read only the database take no list.

// Replaces the list by the stored folders; a folder without its root item
// gets one and is new again. False (list empty) when they cannot be read.
bool Load(TSyncList& list);
// Writes every folder's row; false at the first that fails, or without a
// user folder or sync.db.
bool Save(TSyncList& list, bool toAdd);
// False when `directory` holds or lies in a linked folder (with
// isShortcutTarget: in any sync folder).
bool ValidateDirectory(TSyncList& list, const std::string& directory, bool isShortcutTarget);
// Whether APath (or, with AID, the folder item of that id whatever its
// path) is synced already.
TFolderIsAlreadySyncType CheckIfAlreadySync(TSyncList& list, const std::string& APath,
                                            std::int64_t AID);
// The id of the sync folder rooted at `directory`, else of the folder item
// there; 0 when none.
std::int64_t FindDir(TSyncList& list, const std::string& directory);

// The item whose id, or whose transfer's upload id, is ID.
TOwnedRef<TSyncTask> GetActiveSTask(std::int64_t ID, bool isFile);
// The item of the virtual "Shared With Me" folder: the stored one when its
// local folder exists, else made in the active folder as a site addition.
TOwnedRef<TSyncTask> GetSharedWithMeSTask(TSyncList& list);
// Deletes the item's row (false for nil).
bool DeleteSTask(TSyncTask* ASTask);
// Deletes the item's row and every row below it (false for nil).
bool DeleteSTaskWithSubs(TSyncTask* ASTask);

// Transfer rows, read under the transfer table's read lock.
TOwnedRef<TDownloadTask> GetDTask(std::int64_t DTask_id, bool isFile);
// The first transfer of any folder that passes the filters DTaskParams names.
TOwnedRef<TDownloadTask> GetDTask(TDTPSet DTaskParams, std::int64_t FParentId, TDTSSet Statuses,
                                  bool isFile, TSyncTaskAction Action);
// With dtpUploadId, the transfer of upload id FSomeInt; else nil.
TOwnedRef<TDownloadTask> GetDTask(TDTPSet DTaskParams, std::int64_t FSomeInt);
// Up to ALimit file transfers of that direction that are not finished.
std::unique_ptr<TDownloadTaskList> GetActiveDTasks(TSyncTaskAction Action, int ALimit);
// Up to ALimit file transfers for the tasks window: running, then waiting,
// then failed.
std::unique_ptr<TDownloadTaskList> GetActiveDTasksEx(int ALimit);

}  // namespace vexil
