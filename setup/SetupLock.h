#pragma once

// One installer or uninstaller at a time on an install root. The run that
// changes the machine (a direct or an elevated instance) holds an exclusive
// advisory lock on the install root's folder (its nearest existing
// parent while it does not exist yet) until its process ends; a
// second run finds it held and refuses at once with a message, because a
// waiting installer without a window looks like a hang. Locking the folder
// makes nothing and leaves nothing behind; the descriptor is closed on exec,
// so the client the run starts never holds it. Main thread.
namespace vexil::setup {

// True when this process holds the lock (also when it took it before).
bool TakeSetupLock();
// The message of a refused second run.
inline constexpr const char* kAnotherSetupRunning =
    "Another installation or removal of Vexil is running. Try again when it has finished.";

}  // namespace vexil::setup
