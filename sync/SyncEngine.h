#pragma once

namespace vexil {

// Fills the seams through which the sync engine's units reach each other
// (TSyncWork, TSyncFolderWork, the local change actions, the queue host,
// the icon queue) with the real units. The program's start-up calls it
// once, before the first sync folder is loaded; a test fixture that runs
// the whole engine calls it too and may then put recording doubles into
// single seams. Calling it again refills every seam.
void InstallSyncEngine();

}  // namespace vexil
