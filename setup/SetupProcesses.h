#pragma once

#include <string>
#include <vector>

// The processes of the setup: the running client found, asked to close and
// stopped, and the installer's own instances recorded. Processes are found
// by program name in /proc ("Vexil.exe" names the program "Vexil"), without
// regard to case, and only those of the user the setup runs for count: the
// caller's own uid, or in an elevated run (root started by pkexec) the
// invoking user's (PKEXEC_UID). Whole process ids are kept.
namespace vexil::setup {

// The setup looks only at programs run from the product's folders (the
// installation folder and the previous one, once known), by their path or,
// for a process under another root whose path reads otherwise, by their
// program file: a program of the same name run from elsewhere is not its
// to close. On unless turned off.
void SetProductFolderOnly(bool only);

// True in an elevated run: root, started by pkexec for another user.
bool IsElevatedRun();
// The uid whose processes the setup looks at and ends.
unsigned SetupUserUid();
// The program name an executable name stands for ("Vexil.exe" -> "Vexil").
std::string ProgramNameOf(const std::string& exeName);
// The ids of that user's processes with the name (never the caller itself).
std::vector<int> FindSetupUserProcesses(const std::string& exeName);

bool ProcessExists(const std::string& exeName);
// Ends (SIGKILL) every process with the name of that user; the result of the
// last ending, true when none ran.
bool KillProcessesByName(const std::string& exeName);
// Sends WM_CLOSE to the user's window endpoint of `windowClass` when one
// answers and waits up to 2000 ms on the program's clock (in 100 ms steps,
// ending early once no process of the name is left); without a window, when
// such a process runs, waits the same way; then ends what is left and waits
// (real time, at most 2000 ms) until the kernel has ended it. True when
// nothing of the name runs afterwards.
bool CloseRunningApp(const std::string& windowClass, const std::string& exeName);
// Waits `ms` on the program's clock.
void WaitWithMessages(int ms);

// The ids of the running processes with the name, of any user (the
// elevated instance runs as root); true when one of the running ones is not
// among `ids`.
void CollectSetupPids(const std::string& exeName, std::vector<int>& ids);
bool NewSetupProcessRuns(const std::string& exeName, const std::vector<int>& ids);

}  // namespace vexil::setup
