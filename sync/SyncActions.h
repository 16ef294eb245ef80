#pragma once

#include <cstdint>
#include <string>

#include "foundation/DateTime.h"
#include "foundation/MyObjects.h"
#include "model/SyncFolderRow.h"
#include "model/SyncedItemRow.h"
#include "platform/MessageBus.h"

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

// A new server item (or one to re-create locally) in SFolder. isNew: the
// item is not a row yet (added at the end). syncNow: complete it now (its
// download started, history written); without it only the local item is
// made. withSubItems: a new folder brings its server content too.
bool OnAddSiteSTask(TSyncFolder* SFolder, TSyncTask& STask, bool isNew, bool syncNow,
                    const std::string& computerName, bool withSubItems,
                    const std::string& callerTag);
// The online item made again in the active sync folder as a new server
// item, downloaded at once. False (logged as "TMyItem.AddAsSTask") when
// that failed.
bool AddAsSTask(TMyItem& site);
// The server deleted the item: the user is asked for deletions the server
// reports (by its history or an analysis); the local copy goes to the Trash.
bool OnDeleteSiteSTask(TSyncTask& STask, const std::string& computerName,
                       const std::string& callerTag);
bool OnRenameSiteSTask(TSyncTask& STask, const std::string& newName, const std::string& oldName,
                       const std::string& computerName);
bool OnMoveSiteSTask(TSyncTask& STask, const std::string& newDirectory,
                     const std::string& oldDirectory, std::int64_t newParentId,
                     const std::string& computerName);
bool OnUpdateSiteSTask(TSyncTask& STask, const std::string& newMD5, const std::string& computerName,
                       TDateTime newDate, std::int64_t newSize);
// A server copy of a known item: copied locally from the source's file
// when that can serve, else downloaded as a new item.
bool OnCopySiteSTask(TSyncTask& source, TSyncTask& copy, bool addHistory,
                     const std::string& computerName);

// Main thread: what to do with an item the server deleted, from the user
// option or, while it says ask, from the user: Delete gives sdlYes, Restore
// or closing the box sdlRestore, and a box nobody could answer sdlAsk
// (nobody answered). An answer for all is saved as the option and posted
// to the main window (WM_DELETE_ACTION_CHOSEN). Never raises (sdlRestore).
TSyncDeleteLocal GetActionForDeleteOnServer(const TSyncTask& STask);
// The main window's result for WM_SET_ACTION_FOR_DELETE_ON_SERVER: the
// answer travels with the message, so concurrent askers never read each
// other's; 0 stays "nobody answered".
LResult DeleteQuestionResult(TSyncDeleteLocal action);

// Invitations to folders other accounts share with the user.
bool OnInvite(std::int64_t folderId);
bool AcceptInvite(const RSharedInvite& invite);
// Brings the shared folder of that server id below "Shared With Me".
bool AddSiteSharedWithMeFolderOnLocal(std::int64_t folderId);
// The folder was unshared with the user: it is deleted locally unasked.
bool OnUnInviteSTask(TSyncTask* STask);

// After a failed disk operation whose error is access denied: tells the
// user once in 20 minutes that the folder needs more rights. Never raises.
void CheckAdministratorRightException(const std::string& errorText, const std::string& directory);

}  // namespace vexil
