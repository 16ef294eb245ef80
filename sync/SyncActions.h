#pragma once

#include <cstdint>
#include <string>

#include "foundation/DateTime.h"
#include "foundation/MyObjects.h"
#include "foundation/SyncFolder.h"
#include "foundation/SyncTask.h"

namespace vexil {

// The sync actions: one change the server made applied to one synced item
// on the local disk. They run on the calling worker thread (history check,
// analyses, item operations, transfers), several at a time; every disk
// change goes through the local file layer with the folder's ignore events.
// Each answers true when the change is dealt with (a stopped item, or one
// stopped here, included) and false when it must be tried again; failures
// are logged under the action's name and, unless their text is
// Errors.syncSaveList, count against the item. A computer name is that of
// the history event; an empty one means the change was not reported by the
// server history. Nothing local is ever overwritten: a clash keeps the
// local content under a conflicted-copy name.

// A server name made usable on the disk: a reserved or unusable name, the
// root's "Shared With Me", a name with characters other systems refuse or
// one an item of the other kind holds gets a free local name, and the
// server item is renamed to it too. Raises what it logs.
void CheckNameSiteSTask(TSyncFolder* SFolder, TSyncTask& STask, const std::string& name,
                        std::string& newName, const std::string& directory = "");
// Before a server rename or move lands at newName in targetDir: true when a
// clash with another item was resolved there (the caller stops); newName
// may change to the server's current name.
bool CheckConflictSiteSTask(TSyncTask& STask, std::string& newName, const std::string& targetDir);

bool OnRenameSiteSTask(TSyncTask& STask, const std::string& newName, const std::string& oldName,
                       const std::string& computerName);

// After a failed disk operation whose text starts with "[5]" (access
// denied): tells the user once in 20 minutes that the folder needs more
// rights. Never raises.
void CheckAdministratorRightException(const std::string& errorText, const std::string& directory);

}  // namespace vexil
