#pragma once

#include <functional>
#include <string>
#include <vector>

// The setup programs' start-up: which role this process plays before any
// window shows. An administrator (root, or a user who may write the install
// root) installs: as the direct instance, or as the elevated instance that
// the first instance started through pkexec ("/admin /stealth /uservar=").
// An ordinary user's first instance hands its folders over in "var.dat",
// starts the elevated instance with the same program and an argument vector
// (no shell), waits for that child itself, then starts the client that the
// elevated instance left ("RunCmd"/"RunParam", handed over in the working
// folder), as the user, detached.
// The elevated instance takes the user's folders from the hand-over file
// only when the file can be trusted (a regular file of the invoking user,
// not writable by others, in that user's private folder, every value an
// absolute path inside that user's home); otherwise it takes that user's
// own folders. Runs on the main thread.
namespace vexil::setup {

enum class TSetupRole { Direct, Elevated, NotAdminElevated, FirstInstance };

// What the program block needs of its windows.
struct TSetupProgram {
  // The wizard: made, shown and run; true when an installation succeeded.
  std::function<bool()> runWizard;
  // The notice of a silent update.
  std::function<void()> showProcessing;
  // pkexec and its exit (a seam; the default starts "pkexec" from PATH
  // and waits for it on the program clock): -1 when it could not be started.
  std::function<int(const std::vector<std::string>& argv)> runElevated;
};

TSetupRole SetupRole();
// Starts `argv` (pkexec and the program) and waits for its end on the
// program clock: its exit code, -1 when it could not be started.
int RunElevatedAndWait(const std::vector<std::string>& argv);
// The hand-over file's values over the user's folders when it can be
// trusted for `uid`; false (nothing taken) otherwise.
bool ReadTrustedUserVarFile(const std::string& path, unsigned uid);
// The invoking user's own folders below their home.
void UseUserFolders(unsigned uid);
// An elevated run's start: the invoking user's folders (from the hand-over
// file when it can be trusted, else that user's own) and that user's
// configuration folder for the user's hive and autostart entries, which the
// setup then reaches with that user's rights (TSetupUserFiles). True when
// the hand-over file was taken.
bool ActForSetupUser(const std::string& userVarFile);
// True when a silent run may go on: an installation is recorded and the
// client could be closed; the texts are English then.
bool PrepareSilentRun();
// HKLM Software\Vexil "RunCmd" and "RunParam" deleted.
void DeleteRunCmdValues();
// The elevated instance's end: the client command it left in HKLM
// "RunCmd"/"RunParam" moves into "run.dat" beside the hand-over file,
// written as the user, and the values are deleted (the first instance may
// not write the machine hive). Values with a line break stay where they are.
void HandOverRunCommand(const std::string& handOverFolder);
// The first instance's end: the client the elevated instance left (in
// "run.dat" of its working folder, else in HKLM), started as the user,
// then the values and the working folder deleted.
void StartLeftClient();
// The installer's program block; the process's exit code (TSetupExit). A
// silent run shows no box: a refusal is its exit code alone, a missing
// desktop opener a warning on the standard error (the update goes on).
int RunInstaller(const std::vector<std::string>& args, const std::string& ownExecutable,
                 const TSetupProgram& program);

}  // namespace vexil::setup
