#pragma once

namespace vexil {

// Fills the item works of sharing and edit rights: the rights checks, the
// undo of local changes the user may not make, the folder properties and
// leaving a shared folder.
void RegisterSyncTaskSharing();

}  // namespace vexil
