#pragma once

#include <string>

#include "model/SyncController.h"

namespace vexil {

// Fills the sync folders' works of placement and release (Embed, their
// history record, the removal of the temporary cache folders, the redraw
// after a full resynchronisation, the end of a synchronization and the
// existence check). Start-up; the sync engine's installation calls it.
void RegisterSyncFolderPlacement();

// The text a failed path change, move or break reports for the exception
// being handled: its message, or the cancelled text for the program's
// silent stop, which would otherwise read as success. Never raises.
std::string FailureText();

// The engine's refusal of a place that is synced already ("Unable to
// synchronize 'name' because ..."); "Unknown type" for a kind without text.
// Call it only for a found kind other than fasNone.
std::string AlreadySyncMessage(TFolderIsAlreadySyncType found, const std::string& name);

}  // namespace vexil
