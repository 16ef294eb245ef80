#pragma once

#include <string>

#include "model/SyncFolderRow.h"

namespace vexil {

// A sync folder's local place and its existence (sync/SyncFolderPath.cpp).
// Failures are logged under "TSyncFolder.<operation>". The root's identity
// (NoteRootIdentity, RootIsSameFolder) stays with the folder, whose private
// fields hold it (model/SyncFolderRow.cpp).

// Places the folder at newPath and renames (root) or re-targets (linked)
// its root item; the error text, empty on success. The old place must be
// un-embedded first.
std::string SetPath(TSyncFolder& folder, const std::string& newPath);
// Pauses, un-embeds, SetPath (its text ignored), resumes; true.
bool HandleNewPath(TSyncFolder& folder, const std::string& newPath);
// True when the local folder exists; otherwise a moved linked folder
// follows its shortcut, a missing one pauses the application and asks the
// main window, a missing root ends its synchronization and opens the
// sign-in wizard on its missing-folder page; false.
bool CheckExist(TSyncFolder& folder);

}  // namespace vexil
