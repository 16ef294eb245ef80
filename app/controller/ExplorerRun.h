#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/Thread.h"

namespace vexil {

// The file-manager shell that must be restarted after an installation to
// load the client's extension. The program binds the desktop's file manager
// at its start (NautilusShell.h); the binding before that names no process,
// and a restart without a shell only parks and restores the user's run-once
// entries. Tests bind a shell of their own.
struct TExplorerShell {
  std::string processName;  // the shell's executable; empty: no shell
  // Starts the shell when the restart finds none running.
  std::function<void()> start;
  // The folders its windows show, and one opened again.
  std::function<std::vector<std::string>()> openFolders;
  std::function<void(const std::string&)> openFolder;
  // Ends the shell, returning once it no longer runs (bounded); empty: every
  // process of this user running `processName` is ended (KillTask).
  std::function<void()> stop;
  // Whether the shell runs; empty: a process of this user runs
  // `processName` (TaskRunning).
  std::function<bool()> running;
};
void SetExplorerShell(TExplorerShell shell);
TExplorerShell ExplorerShell();

// The restart of the shell after "-install" or "-update": the open folders
// noted, the run-once key parked (only when it holds something), every
// shell process of this user ended, the shell started again when it does not
// come back by itself, the folders it lost opened again, and the run-once key
// restored, also when a step failed. Every wait is the program's abortable
// sleep, so a stop ends the thread (the key is still restored). Frees itself;
// counted in ExplorerRun; failures are logged "TExplorerRunThread.Execute".
class TExplorerRunThread : public TThread {
 public:
  static constexpr const char* kRunOnce = "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
  static constexpr const char* kParked =
      "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce_Tamsel";

  TExplorerRunThread();
  ~TExplorerRunThread() override;
  // Makes and starts one.
  static void Run();

  std::vector<std::string> OpenFolderList;

 protected:
  void Execute() override;

 private:
  void ParkRunOnce();
  void RestartShell(const TExplorerShell& shell);
  void WaitForShell(const TExplorerShell& shell);
  void ReopenFolders(const TExplorerShell& shell);
};

}  // namespace vexil
