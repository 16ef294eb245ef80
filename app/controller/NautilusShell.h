#pragma once

#include "app/controller/ExplorerRun.h"

namespace vexil {

// The desktop's file manager, Nautilus, as the restart after an installation
// drives it: Nautilus loads its extensions only when it starts, so the one
// of this session is asked to quit ("nautilus -q") and is started again as
// the session's file-manager service ("--gapplication-service") when it ran
// before; one that did not run is not started. Whether it runs is asked of
// the session bus (org.freedesktop.FileManager1), never of the processes of
// the user's other sessions. Without "nautilus" on PATH the shell names no
// process: the restart leaves the file manager alone and says so in the log.
// The folders its windows showed (the bus's OpenLocations) are noted before
// the quit, and those the new one does not show are opened again through the
// bus (ShowFolders). The stop waits, boundedly in real time, until the file manager has
// left the bus; the functions may be called from any thread.
TExplorerShell NautilusShell();

}  // namespace vexil
