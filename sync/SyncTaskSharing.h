#pragma once

#include <memory>
#include <string>

#include "model/SyncedItemRow.h"

namespace vexil {

struct TFolderProperties;

// Sharing and edit rights of a synced item (sync/SyncTaskSharing.cpp). Any
// engine thread. Unless told otherwise, each catches and logs its failures
// under "TSyncTask.<operation>" and answers false (nil).

// The item is the "Shared With Me" folder: a folder of the reserved id,
// or with checkPath one at the active sync folder's "Shared With Me".
// Raises what it meets (logged).
bool IsSharedWithMeFolder(const TSyncTask& item, bool checkPath);
// The item lies inside a folder shared with the user (false for the
// "Shared With Me" folder itself and after a failure).
bool IsSharedForCurrentUser(const TSyncTask& item);
// Both lie in folders shared with the user, one's directory inside the
// other's.
bool HasSameSharedParent(const TSyncTask& item, const TSyncTask& STask);
// Whether the user may change the item: never a shared folder's own root;
// inside a shared folder its parent's access decides (write, or none
// known); own items always. A failure answers true.
bool HasEditRights(const TSyncTask& item, bool AIgnoreSharedWithMeCheck);

// A folder's sharing (own folders) or access (folders shared with the
// user): the cached row unless RefreshFromWeb, else the server's answer,
// which is cached and applied to the shared flag, the folder icon and
// (access) the read-only state of the files below. Nil for a file, or
// when the server gave none (the cached row is then removed).
std::unique_ptr<TFolderProperties> GetFolderProperties(TSyncTask& item, bool RefreshFromWeb);
std::unique_ptr<TFolderProperties> GetSharedFolderProperties(TSyncTask& item, bool RefreshFromWeb);
// Reads the sharing from the server again; false on a failure.
bool UpdateFolderProperties(TSyncTask& item);
// Writes the sharing on the server; on success caches and applies it.
bool SetFolderProperties(TSyncTask& item, const TFolderProperties& FolderProperties);
// The shared flag and the folder's icon: with ShareModeDecides the share
// mode and invited members choose the icon, else only an unshared folder
// loses it. ADirectory empty: the item's. False after a failure.
bool SetShared(TSyncTask& item, bool AShared, const std::string& ADirectory, bool HasInvites,
               int ShareMode, bool ShareModeDecides);
bool SetShared(TSyncTask& item, int ShareMode, bool HasInvites, const std::string& ADirectory);
// A file in a folder shared with the user that the server no longer lets
// the user see (or keeps for its publisher) is removed locally.
bool UpdateFileProperties(TSyncTask& item);
// Leaves the folder shared with the user; every one of them below the
// "Shared With Me" folder (stopped ones skipped).
bool Unsubscribe(TSyncTask& item);
bool UnsubscribeSubTasks(TSyncTask& item);

// Fills the item works of sharing and edit rights: the rights checks, the
// undo of local changes the user may not make, the folder properties and
// leaving a shared folder.
void RegisterSyncTaskSharing();

}  // namespace vexil
