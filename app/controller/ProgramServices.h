#pragma once

#include <functional>

#include "app/controller/DesktopCreation.h"

namespace vexil {

// The program's start and end around the main window.

// The global objects of the start that the window needs: the interface
// controller with the registry bound to the signed-in login, the account, and
// the services the lower layers reach upward through (server settings, the
// local data of a sign-in, the status, the log's upload source). Main thread.
void StartProgramServices();
// The thread synchronizer of the main loop: work from a worker runs on the
// main thread; once the loop stopped, the worker gives up at once.
void InstallMainLoopSynchronizer();
// The unload after the message loop ended: the stop flag, the connectivity
// check ended, the workers waited for (bounded), then the objects freed in
// order (the windows through `freeForms`) and the single-instance mutex last.
// Main thread.
void UnloadProgram(const std::function<void()>& freeForms);

}  // namespace vexil
