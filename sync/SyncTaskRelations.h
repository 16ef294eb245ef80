#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "model/SyncedItemRow.h"

namespace vexil {

// A synced item's lookups (parent, children, its sync folder's items),
// identity (server id, sync folder), transfer task and the overlay and
// read-only requests for its local copy (sync/SyncTaskRelations.cpp). Any
// engine thread. Failures are logged under "TSyncTask.<operation>" and
// answer the neutral value, except a database error (TDBException), which
// reaches the caller so that the transaction around it rolls back whole.

// The online fields (as AssignInfo copies them) and the local state, not
// the transfer, retry or error facts.
void AssignSyncState(TSyncTask& item, const TSyncTask& Source);

// The parent row by oldParentId, else by parentId; nil for 0 or when there
// is none. The "Shared With Me" id gives the sync controller's item of it.
TOwnedRef<TSyncTask> GetParent(const TSyncTask& item, std::int64_t oldParentId = 0);
// The rows whose parent is the item; with `recursive` every descendant
// (linked folders not entered; for a sync folder's root item every item of
// the folder). Nil when a list cannot be read.
std::unique_ptr<TSyncTaskList> GetSubTasks(const TSyncTask& item, bool recursive);
std::unique_ptr<TSyncTaskList> GetSubFolders(const TSyncTask& item);
// Every item of the item's sync folder; empty without one.
std::unique_ptr<TSyncTaskList> GetSublingTasks(const TSyncTask& item);
// A file at Path, a linked folder's shortcut file, or a folder.
bool ExistsLocal(const TSyncTask& item);
// After a rename or move: with several sync folders, an item whose
// directory left its folder's tree takes the id of the folder that holds it.
void CheckSFolderByPath(TSyncTask& item);

// False when unchanged; else stores and saves the folder id.
bool SetSFolderId(TSyncTask& item, std::int64_t FSFolder_Id);
// Gives the item its server id: a folder's children follow it; a folder
// known only locally whose server row already exists at the same place
// drops its own row. One transaction.
void SetId(TSyncTask& item, std::int64_t newId);

// Overlay and read-only requests go to the sync controller's background
// queues; without a queue they are dropped.
void SetIcon(TSyncTask& item, TOverlayIconType overlayIcon, bool addParent, bool toUpdate,
             const std::string& FPath = "");
void RemoveIcon(TSyncTask& item, TOverlayIconType overlayIcon, bool toUpdateIcon,
                const std::string& FPath = "");
void updateIcon(TSyncTask& item, TOverlayIconType overlayIcon, const std::string& oldPath);
// For a file with a copy in ADirectory; false for a folder.
bool MarkReadOnly(TSyncTask& item, const std::string& ADirectory, bool AReadOnly);
// For an existing folder, every file below it; false for a file.
bool MarkFilesReadOnly(TSyncTask& item, bool AReadOnly);

// The transfer task (DTask_id), nil when none.
TOwnedRef<TDownloadTask> GetDTask(const TSyncTask& item);
// Removes the transfer task (true also when there is none).
bool DeleteDTask(TSyncTask& item);
// For a file with an upload task: the upload id the task holds when it is
// positive; 0 otherwise. Reads only.
std::int64_t UploadId(const TSyncTask& item);

}  // namespace vexil
