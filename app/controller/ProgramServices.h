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
// main thread; once the loop stopped, the worker gives up at once. Also
// fills the slot through which every worker's wait for the main thread
// gives the worker's transactions up meanwhile.
void InstallMainLoopSynchronizer();
// Takes both out again: work from a worker then runs on the worker's own
// thread, as before the install. For a process that composes the program
// more than once (tests), so that a later composition meets no hand-over to
// a main window that has gone.
void RemoveMainLoopSynchronizer();
// The file-based test interface: its event writer and its command monitor,
// which hands each command to the main controller on the main thread; it
// reads commands only when the program's parameters hold "-test". Main
// thread, once the command line is set.
void StartTestInterface();
// The unload after the message loop ended: the stop flag, the connectivity
// check ended, the workers and the self-freeing probe and shell threads
// waited for (bounded), the test interface ended (its last event written),
// then, when no worker runs any more, the objects freed in order: the windows
// through `freeForms` (the main window's destruction frees the engines), the
// controller, the application state's parts and the globals; the
// single-instance mutex last; the log is written and closed in either case.
// Answers whether every worker ended: false when one outlived the bounds,
// so that nothing was freed and the process must end without unwinding (a
// normal return would destroy the globals under the worker and in an order
// the freeing above exists to avoid). Main thread.
[[nodiscard]] bool UnloadProgram(const std::function<void()>& freeForms);

}  // namespace vexil
