#pragma once

#include <string>

namespace vexil {

// Ends every process of this user whose executable is `ExeName`: its full
// path, or only its file name, compared without letter case. True unless
// something failed (logged, false); processes of other users are left
// alone, and a process list that cannot be read ends nothing. Returns once
// the killed processes no longer run (waiting at most 5 s of real time), so
// TaskRunning right after answers false for them.
bool KillTask(const std::string& ExeName);
// Whether a process of this user runs `ExeName` (matched as KillTask
// matches); false when the process list cannot be read (logged).
bool TaskRunning(const std::string& ExeName);

}  // namespace vexil
