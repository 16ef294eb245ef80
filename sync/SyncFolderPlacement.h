#pragma once

#include <string>

#include "model/SyncController.h"

namespace vexil {

// The text a failed path change, move or break reports for the exception
// being handled: its message, or the cancelled text for the program's
// silent stop, which would otherwise read as success. Never raises.
std::string FailureText();

// The engine's refusal of a place that is synced already ("Unable to
// synchronize 'name' because ..."); "Unknown type" for a kind without text.
// Call it only for a found kind other than fasNone.
std::string AlreadySyncMessage(TFolderIsAlreadySyncType found, const std::string& name);

// The placement of one sync folder in the shell (sync/SyncFolderPlacement.cpp).
// Failures are logged under "TSyncFolder.<operation>". The held desktop.ini
// (LockFolder, UnlockFolder) stays with the folder, whose private fields hold
// it (model/SyncFolderRow.cpp).

// Registers the folder with the shell: its registry value, its overlay
// row, and for a sync root its folder icon, the held desktop.ini, the
// shown root, the favourites entry (onMoving or a new folder), the linked
// state, the premium shortcut, the free-space guard, the getting-started
// shortcut (a new folder) and the default sub-folders (newlyCreated).
bool Embed(TSyncFolder& folder, bool newlyCreated, bool onMoving);
// Takes back what Embed placed, but the folder icons and the files.
bool UnEmbed(TSyncFolder& folder);
// Writes, or deletes, the premium Internet shortcut in an existing root.
void CreatePremiumShortcut(TSyncFolder& folder);
void RemovePremiumShortcut(TSyncFolder& folder);
// Removes the hidden temporary cache folders below the root and its
// screenshots folder; raises what goes wrong.
void ClearTempCacheDirs(TSyncFolder& folder);
// When the shell icons wait for a redraw of everything, redraws the open
// windows that show the folder, once (nothing without a shell overlay).
void UpdateShellItemsInOpenFolder(const TSyncFolder& folder);
// Records the folder itself in the sync history (the history owns it).
void AddAsSHTask(TSyncFolder& folder, TSyncHistoryTaskAction shtAction);

}  // namespace vexil
